// ICU regular expressions on UTF-8 text. The input is decoded once into UTF-16 together with a
// table from UTF-16 offsets back to byte offsets, so matches report both.
#include "Platform/Regex.h"

#include "Platform/IcuSupport.h"
#include "Platform/Text.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <memory>

namespace tessary {

// Runs ICU patterns over UTF-8 text and reports matches in byte and UTF-16 offsets. A search
// decodes its input into a Subject, makes a matcher over the Subject's UTF-16 text and maps ICU's
// positions back to bytes through the Subject's table. The matcher refers to that text rather than
// copying it, so the Subject must outlive the matcher. Searches that walk through matches share
// one loop, which a visitor ends by returning false. ICU errors do not throw: they end the search,
// and what was found before them is kept.
struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

struct Subject {
    // Not owned: the caller's text has to stay alive as long as the Subject, because group texts
    // are cut from it.
    std::string_view bytes;
    icu::UnicodeString utf16;
    std::vector<std::size_t> byteOffsets; // byteOffsets[utf16 index] = byte index

    explicit Subject(std::string_view text) : bytes(text) {
        // ICU counts in int32_t, so the text length plus one must fit in that type.
        const auto length = static_cast<int32_t>(text.size());
        // UTF-16 never needs more units than the UTF-8 text has bytes.
        byteOffsets.resize(text.size() + 1);
        // Opens the string's own storage for direct writing; the string cannot be used again until
        // releaseBuffer sets its length.
        UChar* buffer = utf16.getBuffer(length + 1);
        int32_t units = 0;
        // For "aé😀" (1, 2 and 4 bytes) the table becomes 0, 1, 3, 3 and, after the loop, a final
        // 7. A malformed sequence takes one unit, U+FFFD, that still points at its original bytes.
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t start = i;
            const auto c = static_cast<UChar32>(text::nextCodePoint(text, i));
            byteOffsets[static_cast<std::size_t>(units)] = start;
            if (c > 0xFFFF)
                byteOffsets[static_cast<std::size_t>(units) + 1] =
                    start; // a low surrogate never starts a match
            U16_APPEND_UNSAFE(buffer, units, c);
        }
        utf16.releaseBuffer(units);
        byteOffsets.resize(static_cast<std::size_t>(units) + 1);
        // The extra last entry lets a match that ends at the end of the text map to the full byte
        // length.
        byteOffsets[static_cast<std::size_t>(units)] = text.size();
    }

    std::size_t byteOffset(int32_t utf16Offset) const {
        // ICU gives -1 for a group that took no part.
        if (utf16Offset < 0)
            return 0;
        auto index = static_cast<std::size_t>(utf16Offset);
        return index < byteOffsets.size() ? byteOffsets[index] : bytes.size();
    }
};

// Copies the matcher's current match into a result that no longer depends on the matcher or the
// Subject. Groups that took no part keep their place with matched false, so group numbers stay
// those of the pattern.
RegexMatch matchFrom(const icu::RegexMatcher& matcher, const Subject& subject) {
    RegexMatch match;
    int32_t groupCount = matcher.groupCount();
    // ICU's count leaves out group 0, the whole match, hence the extra slot.
    match.groups.resize(static_cast<std::size_t>(groupCount) + 1);
    for (int32_t g = 0; g <= groupCount; ++g) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t start = matcher.start(g, status);
        int32_t end = matcher.end(g, status);
        RegexGroup& group = match.groups[static_cast<std::size_t>(g)];
        if (U_FAILURE(status) || start < 0)
            continue;
        group.matched = true;
        group.utf16Begin = static_cast<std::size_t>(start);
        group.utf16End = static_cast<std::size_t>(end);
        group.begin = subject.byteOffset(start);
        group.end = subject.byteOffset(end);
        // Cut from the original bytes, not converted back from UTF-16, so malformed input appears
        // in the result unchanged.
        group.text = std::string(subject.bytes.substr(group.begin, group.end - group.begin));
    }
    return match;
}

} // namespace

Regex::Regex(std::string_view pattern, RegexOptions options) : m_options(options) {
    uint32_t flags = 0;
    if (options.caseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options.dotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options.anchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    if (options.allowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    icu::UnicodeString source = icu_support::toUnicode(pattern);
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, flags, parseError, status));
    // On failure m_pattern stays null, which is what isValid() reports and what the searches treat
    // as a pattern without matches.
    if (U_SUCCESS(status) && compiled)
        m_pattern = new Compiled{std::move(compiled)};
}

Regex::~Regex() {
    // Compiled is a complete type only in this file, so the delete has to be here. Copying is
    // disabled, which leaves each pattern with a single owner.
    delete m_pattern;
}

namespace {

// One matcher per call; the compiled pattern itself is only read.
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern* pattern, const Subject& subject,
                                               const RegexOptions& options) {
    // Null stands for an invalid pattern and, below, for an ICU failure; callers answer both with
    // "no match".
    if (!pattern)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject.utf16, status));
    if (U_FAILURE(status))
        return nullptr;
    if (options.timeLimit > 0) {
        matcher->setTimeLimit(options.timeLimit, status);
        if (U_FAILURE(status))
            return nullptr;
    }
    return matcher;
}

// Calls `visit` for each match in order until it returns false. A time-out or error ends the
// search as if no further match existed.
template <typename Visit>
void forEachMatch(const icu::RegexPattern* pattern, const Subject& subject, const RegexOptions& options,
                  Visit visit) {
    auto matcher = makeMatcher(pattern, subject, options);
    if (!matcher)
        return;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        // Each find goes on from the end of the previous match, and ICU steps forward after an
        // empty one, so the loop ends even for patterns that match nothing but empty text.
        bool found = matcher->find(status);
        if (U_FAILURE(status) || !found)
            return;
        if (!visit(*matcher))
            return;
    }
}

} // namespace

bool Regex::matches(std::string_view text) const {
    return firstMatch(text).has_value();
}

bool Regex::fullMatch(std::string_view text) const {
    Subject subject(text);
    auto matcher = makeMatcher(m_pattern ? m_pattern->pattern.get() : nullptr, subject, m_options);
    if (!matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // Asks ICU to match the whole input instead of checking the first match's length: for "a|ab"
    // on "ab" the first match is just "a", yet the whole text does match.
    bool result = matcher->matches(status);
    return U_SUCCESS(status) && result;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
    Subject subject(text);
    std::optional<RegexMatch> result;
    forEachMatch(m_pattern ? m_pattern->pattern.get() : nullptr, subject, m_options,
                 [&](const icu::RegexMatcher& matcher) {
                     result = matchFrom(matcher, subject);
                     return false;
                 });
    return result;
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
    Subject subject(text);
    std::vector<RegexMatch> result;
    forEachMatch(m_pattern ? m_pattern->pattern.get() : nullptr, subject, m_options,
                 [&](const icu::RegexMatcher& matcher) {
                     result.push_back(matchFrom(matcher, subject));
                     return true;
                 });
    return result;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const {
    return replaceAll(text, [&](const RegexMatch&) { return std::string(replacement); });
}

// Copies the text between matches and puts the callback's result in place of each match. With a
// digits pattern and "#", "a1b22" gives "a" and "#" (copied = 2), then "b" and "#" (copied = 5).
// An empty match inserts its replacement and drops no text.
std::string Regex::replaceAll(std::string_view text,
                              const std::function<std::string(const RegexMatch&)>& replace) const {
    Subject subject(text);
    std::string out;
    std::size_t copied = 0;
    forEachMatch(m_pattern ? m_pattern->pattern.get() : nullptr, subject, m_options,
                 [&](const icu::RegexMatcher& matcher) {
                     RegexMatch match = matchFrom(matcher, subject);
                     const RegexGroup& whole = match.groups[0];
                     out.append(text.substr(copied, whole.begin - copied));
                     out.append(replace(match));
                     copied = whole.end;
                     return true;
                 });
    // Also carries over the rest unchanged when a time-out or error ended the search early.
    out.append(text.substr(copied));
    return out;
}

// Splitting ",a,,b" at "," gives "", "a", "", "b". Text without a match, even empty text, comes
// back as one piece.
std::vector<std::string> Regex::split(std::string_view text) const {
    Subject subject(text);
    std::vector<std::string> pieces;
    std::size_t copied = 0;
    forEachMatch(m_pattern ? m_pattern->pattern.get() : nullptr, subject, m_options,
                 [&](const icu::RegexMatcher& matcher) {
                     UErrorCode status = U_ZERO_ERROR;
                     std::size_t begin = subject.byteOffset(matcher.start(status));
                     std::size_t end = subject.byteOffset(matcher.end(status));
                     if (U_FAILURE(status) || end == begin)
                         return true; // an empty match separates nothing
                     pieces.emplace_back(text.substr(copied, begin - copied));
                     copied = end;
                     return true;
                 });
    pieces.emplace_back(text.substr(copied));
    return pieces;
}

std::string Regex::escapedPattern(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        // Letters and digits stay bare because a backslash would give some of them a meaning, as
        // in \d or \b. Bytes from 0x80 up stay bare because a backslash between them would break a
        // UTF-8 sequence. Spaces and "#" are escaped, so the result also holds when
        // allowCommentsAndWhitespace is set.
        bool plain = static_cast<unsigned char>(c) >= 0x80 || text::isAsciiAlphanumeric(c) || c == '_';
        if (!plain)
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Keeps the order of the patterns, but an index into the list matches the index into the patterns
// only if all of them compiled.
RegexList compiledRegexes(std::span<const std::string_view> patterns, RegexOptions options) {
    RegexList list;
    for (std::string_view pattern : patterns) {
        auto regex = std::make_unique<Regex>(pattern, options);
        if (regex->isValid())
            list.push_back(std::move(regex));
    }
    return list;
}

} // namespace tessary
