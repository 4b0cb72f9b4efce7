// ICU regular expressions. A Regex is compiled once (keep it in a function-local static) and is
// safe to share read-only between threads; each call makes its own matcher.
// A pattern that fails to compile matches nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct RegexOptions {
    bool caseInsensitive = false;
    bool dotMatchesLineSeparators = false;
    bool anchorsMatchLines = false; // ^ and $ match at line boundaries
    bool allowCommentsAndWhitespace = false;
    // ICU's match time limit in its own steps (about a millisecond each); 0 means none. A match
    // that runs out of time is reported as no match.
    std::int32_t timeLimit = 0;
};

struct RegexGroup {
    bool matched = false;
    std::size_t begin = 0; // byte offsets into the UTF-8 input
    std::size_t end = 0;
    std::size_t utf16Begin = 0; // UTF-16 offsets, where a caller counts in UTF-16
    std::size_t utf16End = 0;
    std::string text;
};

struct RegexMatch {
    std::vector<RegexGroup> groups; // groups[0] is the whole match
    const RegexGroup& operator[](std::size_t i) const { return groups.at(i); }
    std::size_t size() const { return groups.size(); }
    // Text of group i, or "" when it did not take part.
    std::string group(std::size_t i) const { return i < groups.size() && groups[i].matched ? groups[i].text : std::string(); }
};

class Regex {
public:
    explicit Regex(std::string_view pattern, RegexOptions options = {});
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    bool isValid() const { return m_pattern != nullptr; }

    // True when the pattern matches somewhere in text.
    bool matches(std::string_view text) const;
    // True when the pattern matches the whole text.
    bool fullMatch(std::string_view text) const;
    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    std::vector<RegexMatch> allMatches(std::string_view text) const;
    // Replaces every match with `replacement` taken literally ("$1" stays "$1").
    std::string replaceAll(std::string_view text, std::string_view replacement) const;
    // Replaces every match with what `replace` returns for it.
    std::string replaceAll(std::string_view text, const std::function<std::string(const RegexMatch&)>& replace) const;
    // Splits text at every non-empty match; the pieces between matches are kept, empty ones too.
    std::vector<std::string> split(std::string_view text) const;

    // Escapes every metacharacter so the text matches itself.
    static std::string escapedPattern(std::string_view text);

private:
    struct Compiled; // the ICU pattern, kept out of this header
    Compiled* m_pattern = nullptr;
    RegexOptions m_options;
};

// A fixed list of patterns, compiled once by its owner; patterns that fail to compile are left out.
using RegexList = std::vector<std::unique_ptr<Regex>>;
RegexList compiledRegexes(std::span<const std::string_view> patterns, RegexOptions options = {});
inline RegexList compiledRegexes(std::initializer_list<std::string_view> patterns, RegexOptions options = {}) {
    return compiledRegexes(std::span<const std::string_view>(patterns.begin(), patterns.size()), options);
}

} // namespace tessary
