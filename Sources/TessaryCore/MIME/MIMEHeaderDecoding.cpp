// Header decoding: charsets, encoded words, parameters, file names, address lists and dates.
#include "MIME/MIMEHeaderDecoding.h"

#include "Platform/Charset.h"
#include "Platform/Crypto.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "Platform/Url.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace tessary {

// Turns raw header text into the values the rest of the parser works with. Text, file names and
// display names end in decodeString, which picks a decoder by charset name and steps through
// fallbacks until one yields text; decodeRFC2047 feeds it the bytes of encoded words, and
// decodeParameterValue those of percent-encoded values. Structured headers are cut into parameters
// first, extractFilename then picks the raw name among them, and decodeParameterValue decodes it,
// in that order. Dates take a hand-written path and go to the date formatter when that path
// declines. Apart from regular expressions and tables built once, nothing is kept between calls.
std::ostream& operator<<(std::ostream& out, const HeaderParameters& parameters) {
    out << "HeaderParameters{" << parameters.value;
    for (const auto& [name, value] : parameters.parameters)
        out << "; " << name << "=[" << value << "]";
    return out << "}";
}

} // namespace tessary

namespace tessary::MIMEParser {

namespace {

// The decoders a charset name can lead to. utf16 and utf16le differ only in the byte order assumed
// when the text has no byte-order mark.
enum class Decoder { utf8, gb18030, big5hkscs, iso2022jp, shiftJIS, eucJP, latin1, windows1252, utf16, utf16le, ascii };

// One table row. The name must be written in lower case, because lookups compare it with an
// already lower-cased name and would miss it otherwise.
struct CharsetName {
    std::string_view name;
    Decoder decoder;
};

// Declared charset names with a fixed decoder; every GB name means GB 18030, the superset that
// real senders' "gb2312" text needs. Other names go to the IANA registry.
constexpr std::array charsetTable{
    CharsetName{"utf-8", Decoder::utf8},          CharsetName{"utf8", Decoder::utf8},
    CharsetName{"", Decoder::utf8},               CharsetName{"gb18030", Decoder::gb18030},
    CharsetName{"gbk", Decoder::gb18030},         CharsetName{"gb2312", Decoder::gb18030},
    CharsetName{"gb_2312", Decoder::gb18030},     CharsetName{"gb_2312-80", Decoder::gb18030},
    CharsetName{"csgb2312", Decoder::gb18030},    CharsetName{"x-gbk", Decoder::gb18030},
    CharsetName{"big5", Decoder::big5hkscs},      CharsetName{"big5-hkscs", Decoder::big5hkscs},
    CharsetName{"csbig5", Decoder::big5hkscs},    CharsetName{"iso-2022-jp", Decoder::iso2022jp},
    CharsetName{"shift_jis", Decoder::shiftJIS},  CharsetName{"shift-jis", Decoder::shiftJIS},
    CharsetName{"sjis", Decoder::shiftJIS},       CharsetName{"euc-jp", Decoder::eucJP},
    CharsetName{"iso-8859-1", Decoder::latin1},   CharsetName{"latin1", Decoder::latin1},
    CharsetName{"latin-1", Decoder::latin1},      CharsetName{"windows-1252", Decoder::windows1252},
    CharsetName{"cp1252", Decoder::windows1252},  CharsetName{"utf-16", Decoder::utf16},
    CharsetName{"utf-16le", Decoder::utf16le},    CharsetName{"utf-16be", Decoder::utf16},
    CharsetName{"us-ascii", Decoder::ascii},      CharsetName{"ascii", Decoder::ascii},
};

// An empty result means the bytes do not fit the charset, and decodeText then moves on to its
// fallbacks. A new Decoder value needs a case here, or its text goes straight to those fallbacks.
std::optional<std::string> decodeWith(Decoder decoder, std::string_view data) {
    switch (decoder) {
    case Decoder::utf8: return charset::decodeUtf8(data);
    case Decoder::gb18030: return charset::decode(data, "GB18030");
    case Decoder::big5hkscs: return charset::decode(data, "Big5-HKSCS");
    case Decoder::iso2022jp: return charset::decode(data, "ISO-2022-JP");
    case Decoder::shiftJIS: return charset::decode(data, "Shift_JIS");
    case Decoder::eucJP: return charset::decode(data, "EUC-JP");
    case Decoder::latin1: return charset::decodeLatin1(data);
    case Decoder::windows1252: return charset::decode(data, "windows-1252");
    // Without a byte-order mark, "utf-16" and "utf-16be" are big-endian (RFC 2781) and
    // "utf-16le" is little-endian, as its name says.
    case Decoder::utf16: return charset::decodeUtf16(data, true);
    case Decoder::utf16le: return charset::decodeUtf16(data, false);
    case Decoder::ascii: return charset::decode(data, "US-ASCII");
    }
    return std::nullopt;
}

// Quotes and white space some senders leave around a charset name.
constexpr std::string_view charsetNameTrimmed = "\"' \t\r\n";

// Text handed on never carries U+0000: stores and views treat it as the end of the text.
std::string withoutNul(std::string text) {
    if (text.find('\0') != std::string::npos)
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

bool isBase64Alphabet(char c) {
    return text::isAsciiAlphanumeric(c) || c == '+' || c == '/';
}

// The "B" encoding of an encoded word; std::nullopt when the text cannot be Base64 at all.
std::optional<Bytes> decodeWordBase64(std::string_view encoded) {
    std::string padded(encoded);
    if (padded.size() % 4 == 3)
        padded += "=";
    else if (padded.size() % 4 == 2)
        padded += "==";
    std::string alphabet;
    alphabet.reserve(padded.size());
    for (char c : padded)
        if (isBase64Alphabet(c))
            alphabet += c;
    // Four characters carry three bytes, so two or three left over still give one or two bytes,
    // while a single one holds only six bits. "QUI" gives "AB", but the five characters of "QUJDR"
    // are refused, and decodeRFC2047 then uses the word's text as it stands.
    if (alphabet.size() % 4 == 1)
        return std::nullopt;
    return crypto::base64DecodeLenient(alphabet);
}

// The "Q" encoding: "_" is a space, "=XX" a byte, everything else itself.
Bytes decodeWordQ(std::string_view encoded) {
    Bytes out;
    // Decoding never lengthens the text, so this one reservation is enough.
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '_') {
            // A real underscore therefore has to arrive as "=5F".
            out.push_back(' ');
        } else if (c == '=' && i + 2 < encoded.size() && text::hexDigitValue(encoded[i + 1]) >= 0 &&
                   text::hexDigitValue(encoded[i + 2]) >= 0) {
            // Two hexadecimal digits give at most 15 * 16 + 15 = 255, which fits the byte: "=C3"
            // becomes 195. An "=" without two digits after it, as in "a=4" at the end, falls to
            // the last branch and stays as written.
            out.push_back(static_cast<std::uint8_t>(text::hexDigitValue(encoded[i + 1]) * 16 + text::hexDigitValue(encoded[i + 2])));
            i += 2;
        } else {
            out.push_back(static_cast<std::uint8_t>(c));
        }
    }
    return out;
}

// Used for the index of a file-name continuation. The whole text must be a number: "12" and "+12"
// pass, while "", "1x" and a value too large for long long give nothing.
std::optional<long long> parseSignedDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        // The sign is taken off by hand because from_chars does not accept a leading "+".
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // One sign at most: from_chars would take a second "-" as part of the number.
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // The value is zero or positive here, so negating it cannot overflow.
    return negative ? -value : value;
}

// Decides whether the text before the first apostrophe of a parameter is a charset. The empty name
// is in the table and so counts as known, which lets ''name through as the form without a charset.
bool isKnownCharsetName(std::string_view charsetName) {
    std::string name = text::lowercased(text::trimming(charsetName, charsetNameTrimmed));
    return std::any_of(charsetTable.begin(), charsetTable.end(), [&](const CharsetName& c) { return c.name == name; }) ||
           charset::isRegisteredName(name);
}

} // namespace

namespace {

// `owned` is null or holds the very bytes that `data` views; valid UTF-8 there becomes the text
// without a copy.
std::string decodeText(std::string_view data, std::string_view charsetName, std::string* owned) {
    // The table and the registry are both asked with this cleaned name, so "\"GBK\"" and "gbk"
    // find the same decoder.
    std::string name = text::lowercased(text::trimming(charsetName, charsetNameTrimmed));

    std::optional<std::string> decoded;
    auto entry = std::find_if(charsetTable.begin(), charsetTable.end(),
                              [&](const CharsetName& candidate) { return candidate.name == name; });
    // A name that is neither in the table nor registered is treated as UTF-8 too, so such text can
    // also take the path without a copy.
    bool utf8 = entry != charsetTable.end() ? entry->decoder == Decoder::utf8 : !charset::isRegisteredName(name);
    // Validity is checked before the move, because `data` views the string being moved and must
    // not be read afterwards. The function returns at once for that reason; invalid text leaves
    // `owned` untouched for the decoders below.
    if (utf8 && owned && text::isValidUtf8(data))
        return withoutNul(std::move(*owned));
    if (entry != charsetTable.end())
        decoded = decodeWith(entry->decoder, data);
    else if (charset::isRegisteredName(name))
        decoded = charset::decodeRegistered(data, name);
    else
        decoded = charset::decodeUtf8(data);

    // The fallbacks run from strict to lenient: UTF-8 rejects most text that is not UTF-8, so it
    // can go first, while Latin-1 gives each byte a character and would hide the others if it came
    // earlier. The dereference at the end relies on that last step giving a value.
    if (!decoded)
        decoded = charset::decodeUtf8(data);
    if (!decoded)
        decoded = charset::decode(data, "GB18030");
    if (!decoded)
        decoded = charset::decodeLatin1(data);
    return withoutNul(std::move(*decoded));
}

} // namespace

std::string decodeString(std::string_view data, std::string_view charsetName) {
    return decodeText(data, charsetName, nullptr);
}

// Inside the function `data` is an ordinary named string, so the view and the pointer passed on
// refer to the same bytes, as decodeText requires. The caller must not count on the string's
// content afterwards.
std::string decodeString(std::string&& data, std::string_view charsetName) {
    return decodeText(data, charsetName, &data);
}

std::string decodeString(const Bytes& data, std::string_view charsetName) {
    return decodeString(stringViewFromBytes(data), charsetName);
}

namespace {

// One encoded word, "=?charset?B?text?=" or "=?charset?Q?text?=" (RFC 2047), by byte offsets.
struct EncodedWord {
    // The offsets span the whole word from "=?" through "?=". The views below point into the text
    // that was searched, so that text must outlive the word.
    std::size_t begin = 0, end = 0;
    std::string_view charset, encoding, encoded;
};

// The encoded words of the text as the pattern =\?([^?]+)\?([BbQq])\?([^?]*)\?= finds them,
// leftmost first. Every part but the encoding runs to the next "?", so each start either matches
// one way or not at all, and a scan finds what the pattern does without a regular expression
// (about two fifths of what decoding a synced header's names and subject cost). Text that is not
// UTF-8 goes to the pattern itself.
std::vector<EncodedWord> encodedWords(std::string_view text) {
    std::vector<EncodedWord> words;
    if (!text::isValidUtf8(text)) {
        // Built on first use and kept, so that later calls do not compile the pattern again.
        static const Regex encodedWord(R"(=\?([^?]+)\?([BbQq])\?([^?]*)\?=)");
        for (const RegexMatch& match : encodedWord.allMatches(text))
            words.push_back({.begin = match[0].begin, .end = match[0].end,
                             .charset = text.substr(match[1].begin, match[1].end - match[1].begin),
                             .encoding = text.substr(match[2].begin, match[2].end - match[2].begin),
                             .encoded = text.substr(match[3].begin, match[3].end - match[3].begin)});
        return words;
    }
    // Each round leaves `from` either one byte further or past a complete word, so the search
    // always advances and words never overlap.
    for (std::size_t from = text.find("=?"); from != std::string_view::npos; from = text.find("=?", from)) {
        const std::size_t charsetEnd = text.find('?', from + 2);
        // Without another "?" no later start can be completed either, so the search ends instead
        // of moving on by one byte.
        if (charsetEnd == std::string_view::npos)
            break;
        // Skips the "?" after the charset, the encoding letter and the "?" after it. For
        // "=?utf-8?Q?a?=" the charset ends at 7, the text runs from 10 to 11 and the word ends at
        // 13.
        const std::size_t textStart = charsetEnd + 3;
        const std::size_t textEnd = textStart <= text.size() ? text.find('?', textStart) : std::string_view::npos;
        const bool matches = charsetEnd > from + 2 && textEnd != std::string_view::npos &&
                             std::string_view("BbQq").find(text[charsetEnd + 1]) != std::string_view::npos &&
                             text[charsetEnd + 2] == '?' && textEnd + 1 < text.size() && text[textEnd + 1] == '=';
        if (!matches) {
            // Moves one byte only, since a real word may start inside the failed one: in
            // "=?=?utf-8?Q?a?=" the start at 0 fails and the one at 2 matches.
            ++from;
            continue;
        }
        words.push_back({.begin = from, .end = textEnd + 2,
                         .charset = text.substr(from + 2, charsetEnd - from - 2),
                         .encoding = text.substr(charsetEnd + 1, 1),
                         .encoded = text.substr(textStart, textEnd - textStart)});
        from = textEnd + 2;
    }
    return words;
}

} // namespace

std::string decodeRFC2047(std::string_view text) {
    // Most plain text leaves here, before the UTF-8 check and the search.
    if (text.find("=?") == std::string_view::npos)
        return std::string(text);
    std::vector<EncodedWord> words = encodedWords(text);
    if (words.empty())
        return std::string(text);

    std::string result;
    // Bytes of consecutive words wait here until the charset changes or visible text comes between
    // them. No charset means that nothing is waiting.
    std::optional<std::string> pendingCharset;
    std::string pendingBytes;
    auto flush = [&] {
        // pendingBytes is passed as an ordinary string, which picks the overload that only reads
        // it, so it can be cleared and used again.
        if (pendingCharset)
            result += decodeString(pendingBytes, *pendingCharset);
        pendingCharset.reset();
        pendingBytes.clear();
    };

    std::size_t position = 0;
    for (std::size_t index = 0; index < words.size(); ++index) {
        const EncodedWord& word = words[index];
        // The text between the end of the previous word and the start of this one.
        std::string_view gap = text.substr(position, word.begin - position);
        // Text before the first word is kept even when it is only white space.
        if (index == 0) {
            result += gap;
        } else if (!text::trimmed(gap).empty()) {
            // The waiting bytes belong before the gap and must be written first.
            flush();
            result += gap;
        }

        std::string wordCharset(word.charset);
        std::string encoded(word.encoded);
        Bytes bytes;
        if (word.encoding == "B" || word.encoding == "b") {
            if (auto decoded = decodeWordBase64(encoded))
                bytes = std::move(*decoded);
            else
                bytes = bytesFromString(encoded);
        } else {
            bytes = decodeWordQ(encoded);
        }

        // Charset names match in either letter case, so "UTF-8" after "utf-8" continues the same
        // run. With "é" split into the words "=C3" and "=A9", both bytes are joined before
        // decoding; one by one, neither would be valid UTF-8.
        if (!pendingCharset || !text::asciiCaseInsensitiveEquals(*pendingCharset, wordCharset)) {
            flush();
            pendingCharset = wordCharset;
        }
        pendingBytes.append(bytes.begin(), bytes.end());
        position = word.end;
    }
    // The last run is still waiting and has to go in before the text that follows the last word.
    flush();
    result += text.substr(position);
    return result;
}

// Cuts the value at semicolons outside quotes and then splits each piece at its "=". For
// `attachment; filename="a;b.txt"` the pieces are the main value and the file name, whose
// semicolon stays because it is quoted.
HeaderParameters parseHeaderParameters(std::string_view headerValue) {
    std::vector<std::string> segments;
    std::string current;
    bool quoted = false;
    for (std::size_t i = 0; i < headerValue.size(); ++i) {
        char c = headerValue[i];
        if (c == '"') {
            // The quote itself is kept for now, so that the value loop can tell a quoted value and
            // keep the spaces inside its quotes.
            quoted = !quoted;
            current += c;
        } else if (quoted && c == '\\') {
            // The escaped character is added without its backslash and without being examined, so
            // \" does not end the quoted text. A lone backslash at the end is dropped.
            if (i + 1 < headerValue.size())
                current += headerValue[++i];
        } else if (!quoted && c == ';') {
            segments.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // A trailing semicolon therefore adds no empty piece. An empty piece at the front is kept, so
    // "; a=b" gives an empty main value and still finds its parameter.
    if (!current.empty())
        segments.push_back(std::move(current));

    HeaderParameters result;
    if (segments.empty())
        return result;
    result.value = text::trimmed(segments.front());
    for (std::size_t i = 1; i < segments.size(); ++i) {
        // Only the first "=" separates, so a value such as a=b keeps its own. Pieces without one
        // are skipped.
        std::size_t equals = segments[i].find('=');
        if (equals == std::string::npos)
            continue;
        std::string name = text::lowercased(text::trimmed(std::string_view(segments[i]).substr(0, equals)));
        std::string value = text::trimmed(std::string_view(segments[i]).substr(equals + 1));
        // The length check keeps a value that is a single quote mark from being taken as a quoted
        // pair.
        if (value.size() > 1 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // When a name appears twice, the later value replaces the earlier one.
        result.parameters[name] = std::move(value);
    }
    return result;
}

// The keys must already be in lower case, as parseHeaderParameters leaves them. The result is
// still encoded and is meant for decodeParameterValue.
std::optional<std::string> extractFilename(const std::map<std::string, std::string>& parameters,
                                           std::string_view baseKey) {
    std::string starred = std::string(baseKey) + "*";
    // An empty starred value does not count, and the search goes on to the other forms.
    if (auto it = parameters.find(starred); it != parameters.end() && !it->second.empty())
        return it->second;

    // RFC 2231 continuations: name*0, name*1*, ... in index order.
    std::vector<std::pair<long long, std::string>> segments;
    for (const auto& [name, value] : parameters) {
        if (!text::startsWith(name, starred))
            continue;
        std::string_view index = std::string_view(name).substr(starred.size());
        // The "*" at the end only marks a segment as encoded, so "filename*1*" and "filename*1"
        // both have index 1.
        if (!index.empty() && index.back() == '*')
            index.remove_suffix(1);
        // The starred name itself has an empty index here and is left out, since that is not a
        // number.
        if (auto number = parseSignedDecimal(index))
            segments.emplace_back(*number, value);
    }
    if (!segments.empty()) {
        // The map is ordered by text, which puts "filename*10" before "filename*2", so the
        // segments have to be sorted by number. Equal indexes, such as *1 and *1*, keep their map
        // order.
        std::stable_sort(segments.begin(), segments.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string joined;
        for (const auto& segment : segments)
            joined += segment.second;
        // The segments are joined while still encoded, so a charset prefix in the first one covers
        // the whole: "utf-8''a%20" and "b.pdf" become one value that decodes to "a b.pdf".
        return joined;
    }

    if (auto it = parameters.find(std::string(baseKey)); it != parameters.end() && !it->second.empty())
        return it->second;
    return std::nullopt;
}

std::string decodeParameterValue(std::string_view value) {
    // The two apostrophes enclose the language, which is not used: utf-8'en'a%20b decodes to "a
    // b".
    std::size_t first = value.find('\'');
    std::size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
    // Only a real charset (or none) in front makes it the charset'language'value form, so a plain
    // name such as "Bob's and Al's.pdf" is not cut down to "s.pdf".
    std::string_view charsetName = first == std::string_view::npos ? std::string_view() : value.substr(0, first);
    if (second == std::string_view::npos || !isKnownCharsetName(charsetName))
        return decodeRFC2047(value);
    Bytes bytes = percentDecodeToData(value.substr(second + 1));
    return decodeString(bytes, charsetName);
}

Bytes percentDecodeToData(std::string_view text) { return bytesFromString(percentDecodedBytes(text)); }

// Works in two passes: the first cuts the text into one token per address, the second reads each
// token as "name <address>" or as a bare address. Empty or blank input gives an empty list.
std::vector<EmailAddress> parseAddressList(std::string_view input) {
    std::vector<EmailAddress> addresses;
    if (text::trimmed(input).empty())
        return addresses;

    // Split at top-level commas, dropping comments.
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    bool escapePending = false;
    int commentDepth = 0;
    int angleDepth = 0;
    for (char c : input) {
        // Comes first so that an escaped quote, bracket or comma is copied without changing any
        // state.
        if (escapePending) {
            if (commentDepth == 0)
                token += c;
            escapePending = false;
        } else if (c == '\\') {
            // A backslash escapes only inside quotes or comments and is an ordinary character
            // elsewhere. It stays in the token because unquoteRFC5322DisplayName removes the
            // escapes later; removing them here too would strip a doubled backslash twice.
            escapePending = quoted || commentDepth > 0;
            if (commentDepth == 0)
                token += c;
        } else if (commentDepth > 0) {
            // Comments may be nested, so the depth is counted and text is kept again only after
            // the outermost one closes.
            if (c == '(')
                ++commentDepth;
            else if (c == ')')
                --commentDepth;
        } else if (c == '"') {
            quoted = !quoted;
            token += c;
        } else if (c == '(' && !quoted) {
            commentDepth = 1;
        } else if (c == '<' && !quoted) {
            ++angleDepth;
            token += c;
        } else if (c == '>' && !quoted) {
            // A stray ">" must not push the depth below zero, or a later "<" would only bring it
            // back to zero and commas inside the brackets would split.
            angleDepth = std::max(0, angleDepth - 1);
            // A comma splits only outside quotes and angle brackets, so "Doe, J" in quotes stays
            // one name.
            token += c;
        } else if (c == ',' && !quoted && angleDepth == 0) {
            tokens.push_back(std::move(token));
            token.clear();
            quoted = false;
            angleDepth = 0;
        } else {
            token += c;
        }
    }
    if (!token.empty())
        tokens.push_back(std::move(token));

    for (const std::string& raw : tokens) {
        std::string part = text::trimmed(raw);
        if (part.empty())
            continue;
        // The last brackets are used because a quoted display name may contain some of its own.
        std::size_t open = part.rfind('<');
        std::size_t close = part.rfind('>');
        if (open != std::string::npos && close != std::string::npos && open < close) {
            std::string address = text::trimmed(std::string_view(part).substr(open + 1, close - open - 1));
            // An empty pair of brackets names no mailbox, so the token is skipped together with
            // its name.
            if (address.empty())
                continue;
            // Quotes are removed before the encoded words are decoded, so that quotes or
            // backslashes that come out of the decoding are kept as part of the name. A name that
            // ends up empty is stored as absent.
            std::string name = text::trimmed(decodeRFC2047(unquoteRFC5322DisplayName(part.substr(0, open))));
            addresses.push_back(EmailAddress{
                .name = name.empty() ? std::nullopt : std::optional<std::string>(name), .address = address}
                                    .normalized());
        } else if (part.find('@') != std::string::npos) {
            addresses.push_back(EmailAddress{.address = part}.normalized());
        }
    }
    return addresses;
}

std::string unquoteRFC5322DisplayName(std::string_view name) {
    std::string trimmedName = text::trimmed(name);
    // The length check also keeps the subtraction below from wrapping around when the name is a
    // single quote mark.
    if (trimmedName.size() > 1 && trimmedName.front() == '"' && trimmedName.back() == '"') {
        std::string_view inside = std::string_view(trimmedName).substr(1, trimmedName.size() - 2);
        std::string out;
        for (std::size_t i = 0; i < inside.size(); ++i) {
            // The character after a backslash is taken as it is, and a backslash at the very end
            // is kept.
            if (inside[i] == '\\' && i + 1 < inside.size())
                out += inside[++i];
            else
                out += inside[i];
        }
        return out;
    }
    // Here the name is not wrapped in a full pair of double quotes, so stray quotes of both kinds
    // are trimmed from its ends and backslashes are left alone.
    return text::trimming(trimmedName, " \t\"'");
}

std::optional<Date> parseRFC2822DateWithFormatter(std::optional<std::string_view> input) {
    if (!input)
        return std::nullopt;
    static const Regex comment(R"(\([^)]*\))");
    static const Regex whitespaceRun(R"(\s+)");
    // Comments go first, because removing one can leave spaces at the end or two in a row, which
    // the trimming and the joining of runs then tidy up. The patterns expect single spaces.
    std::string cleaned = whitespaceRun.replaceAll(text::trimmed(comment.replaceAll(*input, "")), " ");

    // Tried in order; the first that consumes the whole text wins.
    static constexpr std::array<std::string_view, 8> patterns{
        "EEE, d MMM yyyy HH:mm:ss Z",  "EEE, dd MMM yyyy HH:mm:ss Z", "d MMM yyyy HH:mm:ss Z",
        "EEE, d MMM yyyy HH:mm Z",     "EEE, d MMM yyyy HH:mm:ss zzz", "d MMM yyyy HH:mm:ss zzz",
        "yyyy-MM-dd'T'HH:mm:ssZ",      "yyyy-MM-dd HH:mm:ss Z",
    };
    for (std::string_view pattern : patterns)
        if (auto date = parseDate(cleaned, pattern, "en_US_POSIX"))
            return date;
    return std::nullopt;
}

namespace {

// Comments dropped, ends trimmed, white space runs made one space: what the formatter path sees.
// Only for printable ASCII with tab, CR and LF, where those rules need no Unicode tables.
std::optional<std::string> cleanedASCIIDate(std::string_view input) {
    std::string withoutComments;
    withoutComments.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        char c = input[i];
        if ((c < 0x20 || c > 0x7E) && c != '\t' && c != '\r' && c != '\n')
            return std::nullopt;
        if (c == '(') {
            // A comment runs to the first ")", as in the formatter's pattern, and an opening
            // bracket that is never closed stays as ordinary text.
            std::size_t close = input.find(')', i + 1);
            if (close != std::string_view::npos) {
                // The skipped text is checked too, since the outer loop will not see it and this
                // path accepts printable ASCII only.
                for (std::size_t j = i + 1; j < close; ++j)
                    if ((input[j] < 0x20 || input[j] > 0x7E) && input[j] != '\t' && input[j] != '\r' && input[j] != '\n')
                        return std::nullopt;
                i = close;
                continue;
            }
        }
        withoutComments += c;
    }
    std::string cleaned;
    cleaned.reserve(withoutComments.size());
    bool pendingSpace = false;
    for (char c : withoutComments) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // White space is only noted here and written before the next visible character, so
            // leading and trailing space never reaches the result.
            pendingSpace = !cleaned.empty();
            continue;
        }
        if (pendingSpace)
            cleaned += ' ';
        pendingSpace = false;
        cleaned += c;
    }
    return cleaned;
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
std::int64_t daysFromCivil(int year, int month, int day) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    year -= month <= 2;
    // An era is 400 years, or 146097 days. The adjustment for negative years makes the division
    // round down instead of toward zero.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - static_cast<int>(era * 400);
    // With March as month 0, (153 * m + 2) / 5 gives the days before month m. July is month 4, so
    // 1 July is (612 + 2) / 5 = 122 days after 1 March.
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The constant moves day 0 from 1 March of year 0 to 1970-01-01. For 1 July 2003 that is 5 *
    // 146097 + 1217 - 719468 = 12234.
    return era * 146097 + dayOfEra - 719468;
}

// The month must be 1 to 12, since it is used as an index; parseCommonDate has already refused an
// unknown month name.
int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[static_cast<std::size_t>(month - 1)];
}

// The usual "Tue, 1 Jul 2003 10:52:37 +0200" forms, read by hand because the formatter is slow.
// Returns nothing for anything it is not sure the formatter reads the same way (other years,
// names in other letter case, a weekday that does not match the date, ...); the caller then
// asks the formatter.
std::optional<Date> parseCommonDate(std::string_view s) {
    std::size_t pos = 0;
    auto digits = [&](std::size_t minCount, std::size_t maxCount) -> std::optional<int> {
        std::size_t start = pos;
        int value = 0;
        while (pos < s.size() && pos - start < maxCount && s[pos] >= '0' && s[pos] <= '9')
            value = value * 10 + (s[pos++] - '0');
        // Fails with too few digits, and also when another digit follows the longest run allowed,
        // so "123" is not read as day 12 with a 3 left over. With at most four digits the value
        // cannot overflow.
        if (pos - start < minCount || (pos < s.size() && s[pos] >= '0' && s[pos] <= '9'))
            return std::nullopt;
        return value;
    };
    auto literal = [&](std::string_view expected) {
        // The position does not move on a mismatch, so name() can try one entry after another and
        // the optional seconds can be tested for.
        if (s.substr(pos, expected.size()) != expected)
            return false;
        pos += expected.size();
        return true;
    };
    auto name = [&](const auto& names) -> int {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (literal(names[i]))
                return static_cast<int>(i);
        return -1;
    };
    // Starts with Thursday because 1970-01-01 was one, so a weekday's index equals its day number
    // modulo 7.
    static constexpr std::array<std::string_view, 7> weekdays{"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int weekday = -1;
    // The weekday is optional. A comma after three characters is what announces it, and from then
    // on it must be valid.
    if (s.size() > 3 && s[3] == ',') {
        weekday = name(weekdays);
        if (weekday < 0 || !literal(", "))
            return std::nullopt;
    }
    auto day = digits(1, 2);
    if (!day || !literal(" "))
        return std::nullopt;
    int month = name(months) + 1;
    if (month == 0 || !literal(" "))
        return std::nullopt;
    auto year = digits(4, 4);
    // Earlier years are left to the formatter.
    if (!year || *year < 1600 || !literal(" "))
        return std::nullopt;
    auto hour = digits(2, 2);
    if (!hour || !literal(":"))
        return std::nullopt;
    auto minute = digits(2, 2);
    if (!minute)
        return std::nullopt;
    std::optional<int> second;
    if (literal(":")) {
        second = digits(2, 2);
        if (!second)
            return std::nullopt;
    } else if (weekday < 0) {
        return std::nullopt; // no form without a weekday leaves out the seconds
    }
    // The day is checked against its own month and year, so 29 February passes only in a leap
    // year. A leap second of 60 is declined here and goes to the formatter.
    if (!literal(" ") || *day < 1 || *day > daysInMonth(*year, month) || *hour > 23 || *minute > 59
        || (second && *second > 59))
        return std::nullopt;

    int offsetMinutes = 0;
    std::string_view zone = s.substr(pos);
    // The zone is all the remaining text, so its exact length also refuses anything that trails
    // the offset.
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        ++pos;
        auto hhmm = digits(4, 4);
        if (!hhmm || *hhmm / 100 > 23 || *hhmm % 100 > 59)
            return std::nullopt;
        // The four digits are hours and minutes, not a plain number: -0530 is 530, which gives 5 *
        // 60 + 30 = 330 and then -330 minutes.
        offsetMinutes = (*hhmm / 100 * 60 + *hhmm % 100) * (zone[0] == '-' ? -1 : 1);
    } else if (zone == "GMT" || zone == "UT" || zone == "UTC") {
        offsetMinutes = 0;
    } else {
        return std::nullopt;
    }

    std::int64_t days = daysFromCivil(*year, month, *day);
    // Adding 7 before the second remainder keeps days before 1970 in range: day -1 gives 6, a
    // Wednesday. Day 12234 gives 5, so 1 July 2003 must be written as "Tue".
    if (weekday >= 0 && ((days % 7) + 7) % 7 != weekday)
        return std::nullopt;
    // Local time is ahead of UTC when the offset is positive, so the offset is subtracted. "Tue, 1
    // Jul 2003 10:52:37 +0200" gives 12234 * 86400 + 39157 - 7200 = 1057049557.
    std::int64_t seconds =
        days * 86400 + *hour * 3600 + *minute * 60 + second.value_or(0) - std::int64_t{offsetMinutes} * 60;
    return Date::fromSecondsSince1970(static_cast<double>(seconds));
}

} // namespace

std::optional<Date> parseRFC2822Date(std::optional<std::string_view> input) {
    if (!input)
        return std::nullopt;
    if (auto cleaned = cleanedASCIIDate(*input))
        if (auto date = parseCommonDate(*cleaned))
            return date;
    // The formatter gets the original input rather than the cleaned copy and does its own
    // cleaning, so its answer does not depend on the fast path.
    return parseRFC2822DateWithFormatter(input);
}

bool isMIMETypeToken(std::string_view mimeType) {
    auto isTokenChar = [](char c) {
        // Control characters, spaces and bytes outside ASCII fail the range check whether char is
        // signed or not. The slash is among the refused characters, so "image/png/x" fails on its
        // second one, and "image/png;x" fails on the semicolon.
        return c > 32 && c < 127 && std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
    };
    std::size_t slash = mimeType.find('/');
    // Both halves must be non-empty. This has to be checked here, because all_of is true for an
    // empty range and would accept "image/".
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == mimeType.size())
        return false;
    std::string_view type = mimeType.substr(0, slash);
    std::string_view subtype = mimeType.substr(slash + 1);
    return std::all_of(type.begin(), type.end(), isTokenChar) && std::all_of(subtype.begin(), subtype.end(), isTokenChar);
}

} // namespace tessary::MIMEParser
