// Grammar of the server responses the client reads: literal announcements, capabilities, LIST,
// SELECT status, SEARCH and FETCH. The hot FETCH path scans by hand; the rest uses ICU patterns.
#include "Protocols/IMAPResponseParser.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "Protocols/FolderRoleDetector.h"
#include "Protocols/ModifiedUTF7.h"

#include <algorithm>
#include <charconv>

namespace tessary {

namespace {

// Stands in for a regex word boundary in findUID. Bytes from 0x80 up count as word characters, so
// a keyword glued to the end of a non-ASCII word is not taken for a keyword.
bool isWordByte(char c) { return text::isAsciiAlphanumeric(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

template <typename Number>
std::optional<Number> parseDecimal(std::string_view digits) {
    // Checking the digits first rules out a minus sign, which from_chars accepts for signed types,
    // and an empty text.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), text::isAsciiDigit))
        return std::nullopt;
    Number value{};
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Overflow ends here too: "4294967296" read as a 32-bit number gives nothing instead of
    // wrapping to 0.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// Case-insensitive match of an ASCII keyword at pos.
bool keywordAt(std::string_view line, std::size_t pos, std::string_view keyword) {
    // The length test must come first, since substr throws when pos lies beyond the end.
    return pos + keyword.size() <= line.size() && text::asciiCaseInsensitiveEquals(line.substr(pos, keyword.size()), keyword);
}

// keyword, one or more spaces, digits (the pattern "<keyword>\s+(\d+)"); the digits or nothing.
std::optional<std::string_view> numberAfterKeyword(std::string_view line, std::size_t pos, std::string_view keyword) {
    // The result is a view into line and lives no longer than it. Whitespace after the keyword is
    // required, so "UIDVALIDITY 7" does not match the keyword "UID".
    if (!keywordAt(line, pos, keyword))
        return std::nullopt;
    std::size_t at = pos + keyword.size();
    std::size_t spaces = at;
    while (at < line.size() && text::isAsciiWhitespace(line[at]))
        ++at;
    if (at == spaces)
        return std::nullopt;
    std::size_t digits = at;
    while (at < line.size() && text::isAsciiDigit(line[at]))
        ++at;
    if (at == digits)
        return std::nullopt;
    return line.substr(digits, at - digits);
}

} // namespace

// RFC 3501 literal = "{" number ["+"] "}" CRLF, at the end of a line that is not a status text.
std::optional<std::int64_t> IMAPResponseParser::trailingLiteralLength(std::string_view line) {
    // A line such as "* 1 FETCH (UID 5 BODY[] {42}" gives 42, the number of bytes that follow it.
    // The tests below sort out lines that merely end in something that looks like an announcement.
    if (line.empty() || line.back() != '}')
        return std::nullopt;
    std::size_t open = line.rfind('{');
    if (open == std::string_view::npos)
        return std::nullopt;
    // A continuation request carries free text after the "+", so a closing "{5}" there announces
    // nothing.
    if (line.front() == '+')
        return std::nullopt;
    // Status texts are written for people and may end in braces. Taking those for a literal would
    // make a reader wait for bytes that the server does not send.
    static const Regex statusResponse(R"(^(?:\*|[A-Za-z0-9]+)\s+(?:OK|NO|BAD|BYE|PREAUTH)\b)", {.caseInsensitive = true});
    if (statusResponse.matches(line))
        return std::nullopt;
    // A literal is a value of its own, so it follows a space or an opening parenthesis or starts
    // the line; "abc{5}" is part of a word.
    if (open > 0 && line[open - 1] != ' ' && line[open - 1] != '(')
        return std::nullopt;
    // Tracks whether the brace lies inside a quoted string that is still open, where it is plain
    // text. A backslash escapes the next character inside quotes only, so an escaped quote does
    // not end the string.
    bool inQuotes = false;
    bool escaped = false;
    for (std::size_t i = 0; i < open; ++i) {
        char c = line[i];
        if (escaped)
            escaped = false;
        else if (inQuotes && c == '\\')
            escaped = true;
        else if (c == '"')
            inQuotes = !inQuotes;
    }
    if (inQuotes || escaped)
        return std::nullopt;
    // Cuts off both braces. With the "{" of "{42}" at 10 the line is 14 long, and substr(11, 2)
    // leaves "42".
    std::string_view count = line.substr(open + 1, line.size() - open - 2);
    // The "+" of a non-synchronizing literal, "{42+}", does not change its length.
    if (!count.empty() && count.back() == '+')
        count.remove_suffix(1);
    // Ten digits fit easily into 64 bits, so the range is decided by maxLiteralLength alone.
    if (count.empty() || count.size() > 10)
        return std::nullopt;
    auto value = parseDecimal<std::int64_t>(count);
    if (!value || *value > maxLiteralLength)
        return std::nullopt;
    return value;
}

// RFC 3501 quoted = DQUOTE *QUOTED-CHAR DQUOTE, with "\" and DQUOTE escaped.
// CR, LF and NUL cannot stand in a quoted string at all and are left out.
std::string IMAPResponseParser::quote(std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; a plain C string would end before it.
    // Removal comes before quoting, so the added quotes and backslashes enclose the final text.
    return text::backslashQuoted(text::removingCharacters(text, std::string_view("\r\n\0", 3)));
}

// RFC 3501 capability-data, and the resp-text-code "CAPABILITY" form.
std::vector<std::string> IMAPResponseParser::capabilityNames(std::string_view line) {
    // Names are returned in upper case, so callers must compare them with upper-case text.
    std::string upper = text::asciiUppercased(line);
    if (text::startsWith(upper, "* CAPABILITY "))
        return text::splitAtAsciiWhitespace(std::string_view(upper).substr(13));
    static const Regex code(R"(\[CAPABILITY\s+([^\]]+)\])");
    // A plain search first spares the pattern for lines without the code. "* OK [CAPABILITY
    // IMAP4rev1 IDLE] ready" gives IMAP4REV1 and IDLE, because the group stops at the bracket.
    if (upper.find("[CAPABILITY") == std::string::npos)
        return {};
    if (auto match = code.firstMatch(upper))
        return text::splitAtAsciiWhitespace(match->group(1));
    return {};
}

std::optional<std::string_view> IMAPResponseParser::taggedRest(std::string_view line, std::string_view tag) {
    // The space after the tag is part of the test: without it, tag "A1" would claim the line "A12
    // OK". The strict size comparison keeps line[tag.size()] inside the line. The returned view
    // starts at the status word.
    if (line.size() > tag.size() && line.compare(0, tag.size(), tag) == 0 && line[tag.size()] == ' ')
        return line.substr(tag.size() + 1);
    return std::nullopt;
}

// The first two bytes decide, in any letter case.
bool IMAPResponseParser::isOK(std::string_view rest) { return text::asciiCaseInsensitiveStartsWith(rest, "OK"); }

// RFC 3501 mailbox-list = "(" [mbx-list-flags] ")" SP (DQUOTE QUOTED-CHAR DQUOTE / nil) SP mailbox
std::optional<IMAPMailboxInfo> IMAPResponseParser::parseListLine(std::string_view line, const std::vector<Bytes>& literals) {
    // A name sent as a literal leaves its "{n}" at the end of the first physical line, and what
    // follows the LF must not reach the pattern. Without an LF, npos takes the whole line.
    std::string_view first = line.substr(0, line.find('\n'));
    static const Regex listPattern(R"(^\*\s+LIST\s+\(([^)]*)\)\s+(NIL|"[^"]*")\s+(.+)$)", {.caseInsensitive = true});
    auto match = listPattern.firstMatch(first);
    if (!match)
        return std::nullopt;

    IMAPMailboxInfo info;
    info.attributes = text::splitAtAsciiWhitespace(match->group(1));
    for (const auto& attribute : info.attributes) {
        // Lower-cased for the comparison only; info.attributes keeps the server's spelling.
        std::string lowered = text::asciiLowercased(attribute);
        if (lowered == "\\noselect" || lowered == "\\nonexistent")
            info.isSelectable = false;
    }

    std::string delimiter = match->group(2);
    if (text::asciiUppercased(delimiter) == "NIL") {
        info.delimiter.assign(1, '/'); // not = "/": GCC 12 warns falsely (-Wrestrict)
    } else {
        // Strips the quotes at both ends. An empty pair has nothing between them, so
        // find_first_not_of gives npos and the delimiter stays empty, unlike NIL, which becomes
        // "/".
        std::size_t begin = delimiter.find_first_not_of('"');
        std::size_t end = delimiter.find_last_not_of('"');
        info.delimiter = begin == std::string::npos ? std::string() : delimiter.substr(begin, end - begin + 1);
    }

    std::string token = text::trimmed(match->group(3));
    std::string name;
    // The name comes in one of three forms: a literal, whose bytes are the first entry of
    // literals, a quoted string, or an atom taken as it stands.
    if (!token.empty() && token.front() == '{' && !literals.empty()) {
        std::string_view bytes = stringViewFromBytes(literals.front());
        // Bytes that are not valid UTF-8 are converted as Latin-1 instead of being rejected, so
        // the mailbox still gets listed.
        name = text::isValidUtf8(bytes) ? std::string(bytes) : text::latin1ToUtf8(bytes);
    } else if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
        // Unescapes in two passes, first \" and then \\, and keeps a backslash before any other
        // character. The inner text a\\\"b becomes a\\"b after the first pass and a\"b after the
        // second.
        std::string inner = token.substr(1, token.size() - 2);
        std::string unquoted;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '"') {
                unquoted.push_back('"');
                ++i;
            } else {
                unquoted.push_back(inner[i]);
            }
        }
        for (std::size_t i = 0; i < unquoted.size(); ++i) {
            name.push_back(unquoted[i]);
            if (unquoted[i] == '\\' && i + 1 < unquoted.size() && unquoted[i + 1] == '\\')
                ++i;
        }
    } else {
        name = token;
    }
    // An empty name, such as "" in the line, drops the whole entry.
    if (name.empty())
        return std::nullopt;
    info.rawName = name;
    info.decodedName = ModifiedUTF7::decode(name);
    // Must follow the assignments above, since the role is detected from the raw name, the decoded
    // name and the attributes together.
    info.role = FolderRoleDetector::detectRole(info.rawName, info.decodedName, info.attributes);
    return info;
}

IMAPSelectStatus IMAPResponseParser::parseSelectStatus(const std::vector<IMAPResponseItem>& responses) {
    static const Regex existsPattern(R"(\*\s+(\d+)\s+EXISTS)", {.caseInsensitive = true});
    static const Regex validityPattern(R"(UIDVALIDITY\s+(\d+))", {.caseInsensitive = true});
    static const Regex nextPattern(R"(UIDNEXT\s+(\d+))", {.caseInsensitive = true});
    IMAPSelectStatus status;
    for (const auto& response : responses) {
        // Each response supplies at most one value, the first kind that matches. When a value is
        // repeated the later response wins, and a number that does not fit leaves the earlier
        // value in place.
        if (auto match = existsPattern.firstMatch(response.line)) {
            if (auto value = parseDecimal<std::int64_t>(match->group(1)))
                status.exists = *value;
        } else if (auto match = validityPattern.firstMatch(response.line)) {
            if (auto value = parseDecimal<std::uint32_t>(match->group(1)))
                status.uidValidity = *value;
        } else if (auto match = nextPattern.firstMatch(response.line)) {
            if (auto value = parseDecimal<std::uint32_t>(match->group(1)))
                status.uidNext = *value;
        }
    }
    return status;
}

// RFC 3501 mailbox-data "SEARCH" *(SP nz-number).
std::vector<std::uint32_t> IMAPResponseParser::searchLineUIDs(std::string_view line) {
    if (!text::asciiCaseInsensitiveStartsWith(line, "* SEARCH"))
        return {};
    std::vector<std::uint32_t> uids;
    auto pieces = text::splitAtAsciiWhitespace(line);
    // Pieces 0 and 1 are "*" and "SEARCH". Pieces that are not pure numbers are skipped: "* SEARCH
    // 4 (MODSEQ 9)" gives just 4, because "(MODSEQ" and "9)" both fail to parse.
    for (std::size_t i = 2; i < pieces.size(); ++i)
        if (auto uid = parseDecimal<std::uint32_t>(pieces[i]))
            uids.push_back(*uid);
    return uids;
}

std::optional<std::uint32_t> IMAPResponseParser::findUID(std::string_view line) {
    for (std::size_t pos = 0; pos + 3 <= line.size(); ++pos) {
        // Requires a word boundary on the left, so "XUID 5" is passed over. The right side is
        // covered by the whitespace that numberAfterKeyword demands.
        if (pos > 0 && isWordByte(line[pos - 1]))
            continue;
        if (auto digits = numberAfterKeyword(line, pos, "UID"))
            return parseDecimal<std::uint32_t>(*digits); // the first match decides, parsable or not
    }
    return std::nullopt;
}

std::int64_t IMAPResponseParser::findSize(std::string_view line) {
    // 11 is the length of "RFC822.SIZE". Adding it to pos, instead of subtracting it from the
    // size, avoids unsigned wrap-around on shorter lines.
    for (std::size_t pos = 0; pos + 11 <= line.size(); ++pos)
        if (auto digits = numberAfterKeyword(line, pos, "RFC822.SIZE"))
            return parseDecimal<std::int64_t>(*digits).value_or(0);
    // 0 stands for no usable size, and parseFetchResponses then falls back to the length of the
    // body.
    return 0;
}

// RFC 3501 flag-list = "(" [flag *(SP flag)] ")", after the first FLAGS that has one.
std::set<std::string> IMAPResponseParser::findFlags(std::string_view line) {
    for (std::size_t pos = 0; pos + 5 <= line.size(); ++pos) {
        if (!keywordAt(line, pos, "FLAGS"))
            continue;
        std::size_t at = pos + 5;
        while (at < line.size() && text::isAsciiWhitespace(line[at]))
            ++at;
        // A "FLAGS" without a list behind it does not end the search; the scan moves on to the
        // next one.
        if (at >= line.size() || line[at] != '(')
            continue;
        std::size_t close = line.find(')', at + 1);
        if (close == std::string_view::npos)
            continue;
        std::set<std::string> flags;
        // Lower-casing makes "\Seen" and "\SEEN" one entry in the set and gives the form that
        // isRead and isStarred look up.
        for (auto& flag : text::splitAtAsciiWhitespace(line.substr(at + 1, close - at - 1)))
            flags.insert(text::asciiLowercased(flag));
        return flags;
    }
    return {};
}

// "*" SP nz-number SP "FETCH" SP "("
bool IMAPResponseParser::isFetchResponse(std::string_view line) {
    std::size_t pos = 0;
    if (line.empty() || line[pos++] != '*')
        return false;
    // Moves past whitespace and reports whether there was any, so a missing separator fails the
    // match.
    auto skipSpaces = [&] {
        std::size_t start = pos;
        while (pos < line.size() && text::isAsciiWhitespace(line[pos]))
            ++pos;
        return pos > start;
    };
    if (!skipSpaces())
        return false;
    std::size_t digits = pos;
    while (pos < line.size() && text::isAsciiDigit(line[pos]))
        ++pos;
    if (pos == digits || !skipSpaces() || !keywordAt(line, pos, "FETCH"))
        return false;
    pos += 5;
    return skipSpaces() && pos < line.size() && line[pos] == '(';
}

std::map<std::uint32_t, IMAPFlagState> IMAPResponseParser::parseFlagResponses(const std::vector<IMAPResponseItem>& responses) {
    std::map<std::uint32_t, IMAPFlagState> result;
    for (const auto& response : responses) {
        const std::string& line = response.line;
        if (!text::startsWith(line, "* ") || text::asciiUppercased(line).find("FETCH") == std::string::npos)
            continue;
        auto uid = findUID(line);
        // Without a UID the flags cannot be assigned to a message, so the response is skipped.
        if (!uid)
            continue;
        auto flags = findFlags(line);
        // A later response for the same UID replaces the earlier state, whereas
        // parseFetchResponses merges flags.
        result[*uid] = IMAPFlagState{flags.count("\\seen") > 0, flags.count("\\flagged") > 0};
    }
    return result;
}

namespace {

// Stops at LF, because in an item's line that marks a literal and is for skipLiteral to consume.
void skipSpaces(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
}

// quoted = DQUOTE *QUOTED-CHAR DQUOTE, from the opening quote; false when it never closes.
bool skipQuoted(std::string_view line, std::size_t& pos) {
    for (++pos; pos < line.size(); ++pos) {
        // Together with the loop's own increment this steps over the escaped character, so \" does
        // not close the string. A backslash at the very end runs past it and gives false.
        if (line[pos] == '\\')
            ++pos;
        else if (line[pos] == '"') {
            ++pos;
            return true;
        }
    }
    return false;
}

// literal = "{" number "}" CRLF *CHAR8: in an item's line the marker, then the LF that stands
// for the literal's bytes.
bool skipLiteral(std::string_view line, std::size_t& pos) {
    // pos must stand on the "{". The LF right after "}" is required, since it shows that the item
    // really holds bytes for this marker.
    std::size_t close = line.find('}', pos);
    if (close == std::string_view::npos || close + 1 >= line.size() || line[close + 1] != '\n')
        return false;
    pos = close + 2;
    return true;
}

// One value of a msg-att (nstring, number, flag list, body structure...): a quoted string, a
// literal, a parenthesised list of values, or an atom.
bool skipValue(std::string_view line, std::size_t& pos) {
    // Leaves pos just behind the value on success; after false, pos has no useful meaning and
    // callers give up on the line.
    if (pos >= line.size())
        return false;
    switch (line[pos]) {
    case '"':
        return skipQuoted(line, pos);
    case '{':
        return skipLiteral(line, pos);
    case '(':
        // Nested lists such as (("a" NIL) 3) recurse once per level. Each round either consumes a
        // value or returns, so the loop cannot stall.
        for (++pos;;) {
            skipSpaces(line, pos);
            if (pos >= line.size())
                return false;
            if (line[pos] == ')') {
                ++pos;
                return true;
            }
            if (!skipValue(line, pos))
                return false;
        }
    default: {
        std::size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '(' && line[pos] != ')' && line[pos] != '\n')
            ++pos;
        // Nothing consumed counts as failure. A stray LF or ")" would otherwise be an empty atom,
        // and the list loop above would spin on it.
        return pos > start;
    }
    }
}

// A msg-att name: an atom that may carry a "[section]" (anything inside, quoted strings
// included) and a "<origin>" (RFC 3501 "BODY" section ["<" number ">"]).
std::string_view attributeName(std::string_view line, std::size_t& pos) {
    // Returns BODY[HEADER.FIELDS (FROM TO)]<0> as one name, although it contains spaces and
    // parentheses. An empty result means a malformed or missing name.
    std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '(' && line[pos] != ')') {
        if (line[pos] == '[') {
            for (++pos; pos < line.size() && line[pos] != ']';) {
                // A "]" inside a quoted string belongs to that string and must not close the
                // section.
                if (line[pos] == '"') {
                    if (!skipQuoted(line, pos))
                        return {};
                } else {
                    ++pos;
                }
            }
            if (pos >= line.size())
                return {};
        } else if (line[pos] == '<') {
            // When no ">" follows, pos becomes npos; the empty name returned then makes
            // bodyLiteralIndex stop before it uses pos again.
            pos = line.find('>', pos);
            if (pos == std::string_view::npos)
                return {};
        }
        ++pos;
    }
    return line.substr(start, pos - start);
}

// "BODY[" section-spec "]": the name of its section-spec (up to a space), compared to `section`.
bool isBodySection(std::string_view name, std::string_view section) {
    if (!text::asciiCaseInsensitiveStartsWith(name, "BODY["))
        return false;
    std::size_t close = name.rfind(']');
    if (close == std::string_view::npos || close < 5)
        return false;
    // "BODY[]" leaves an empty spec, which equals an empty section. "BODY[HEADER.FIELDS (FROM)]"
    // is cut at the space and compares as HEADER.FIELDS.
    std::string_view spec = name.substr(5, close - 5);
    return text::asciiCaseInsensitiveEquals(spec.substr(0, spec.find(' ')), section);
}

} // namespace

// msg-att = "(" (msg-att-dynamic / msg-att-static) *(SP (msg-att-dynamic / msg-att-static)) ")"
std::optional<std::size_t> IMAPResponseParser::bodyLiteralIndex(std::string_view line, std::string_view section) {
    // Walks the name and value pairs instead of searching for "BODY[", so the same text inside a
    // quoted subject or a nested list is not mistaken for an attribute.
    std::size_t pos = line.find('(');
    if (pos == std::string_view::npos)
        return std::nullopt;
    for (++pos;;) {
        skipSpaces(line, pos);
        if (pos >= line.size() || line[pos] == ')')
            return std::nullopt;
        std::string_view name = attributeName(line, pos);
        if (name.empty())
            return std::nullopt;
        skipSpaces(line, pos);
        std::size_t value = pos;
        if (!skipValue(line, pos))
            return std::nullopt;
        // Each earlier literal left one LF in the line, so counting them gives the index into the
        // item's literals. In "(BODY[1] {3}", LF, " BODY[] {9}", LF, ")" one LF precedes "{9}", so
        // an empty section gives 1.
        if (line[value] == '{' && isBodySection(name, section))
            return static_cast<std::size_t>(std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(value), '\n'));
    }
}

// Takes the responses by value so that bodies can be moved out, not copied. Messages keep the
// order in which their UIDs first appear.
std::vector<IMAPFetchedMessage> IMAPResponseParser::parseFetchResponses(std::vector<IMAPResponseItem> responses,
                                                                        std::string_view section) {
    std::vector<IMAPFetchedMessage> messages;
    // Holds positions, not pointers, because push_back may move the messages.
    std::map<std::uint32_t, std::size_t> indexOfUID;
    for (auto& response : responses) {
        if (!isFetchResponse(response.line))
            continue;
        auto uid = findUID(response.line);
        if (!uid || *uid == 0)
            continue;
        auto flags = findFlags(response.line);
        std::int64_t size = findSize(response.line);
        Bytes* body = nullptr;
        // The bound check covers a line that announces more literals than the item carries; the
        // message is then kept without a body.
        if (auto index = bodyLiteralIndex(response.line, section); index && *index < response.literals.size())
            body = &response.literals[*index];

        // messages.size() is the position the new message will take at the push_back below, so
        // nothing may be appended in between.
        auto [found, inserted] = indexOfUID.try_emplace(*uid, messages.size());
        if (inserted) {
            IMAPFetchedMessage message;
            message.uid = *uid;
            message.flags = std::move(flags);
            message.size = size;
            if (body)
                message.rawData = std::move(*body);
            messages.push_back(std::move(message));
            continue;
        }
        IMAPFetchedMessage& message = messages[found->second];
        // A server may spread one message over several responses, such as flags in one and the
        // body in another. Flags are united, and the larger size and the longer body win.
        message.flags.merge(flags);
        if (size > 0)
            message.size = std::max(message.size, size);
        if (body && body->size() > message.rawData.size())
            message.rawData = std::move(*body);
    }
    // Runs after all responses are merged, so that a size reported in a later response takes
    // precedence over the body length.
    for (auto& message : messages)
        if (message.size < 1)
            message.size = static_cast<std::int64_t>(message.rawData.size());
    return messages;
}

bool IMAPResponseParser::isIdleChangeLine(std::string_view line) {
    // The leading space ties each word to the number before it, as in "* 23 EXISTS". The
    // comparison is case-sensitive, and a line like "* OK Still here" gives false.
    for (std::string_view word : {" EXISTS", " RECENT", " EXPUNGE", " FETCH"})
        if (line.find(word) != std::string_view::npos)
            return true;
    return false;
}

} // namespace tessary
