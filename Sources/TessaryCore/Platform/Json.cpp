// JSON parsing through nlohmann; the writers are our own so the output is byte for byte the
// stored form: "/" escaped as "\/", whole doubles without a fraction, UTF-8 left as it is.
#include "Platform/Json.h"
#include "Platform/JsonEvents.h"

#include "Platform/Crypto.h"
#include "Platform/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace tessary::json {

namespace {

// Turns JSON text into values, values back into compact or indented text, and single members of an
// object into typed C++ values. Both parse entry points scan the nesting depth before the library
// sees the text. Both writers walk a value recursively and append to one output string, sharing
// the code for strings and scalars and differing only in layout and key order. On the reading
// side, typed decoding works on members found through the object lookups, and each mismatch is
// thrown as JsonDecodeError, while malformed text is reported by return value.
void writeString(std::string& out, std::string_view raw) {
    std::string sanitized = text::sanitizedUtf8(raw);
    out.push_back('"');
    for (char c : sanitized) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '/':
            out.append("\\/");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there and would be escaped as a control character.
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char digits[] = "0123456789abcdef";
                out.append("\\u00");
                out.push_back(digits[(c >> 4) & 0x0F]);
                out.push_back(digits[c & 0x0F]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

// A throw here leaves the text written so far in `out`; writeCompact and writePretty build into a
// local string, so their callers never receive partial output.
void writeDouble(std::string& out, double value) {
    if (!std::isfinite(value))
        throw std::domain_error("JSON cannot hold a non-finite number");
    // Below 2^53 in magnitude a whole double converts to a 64-bit integer exactly, so 2.0 is
    // written as 2. The bound also keeps the cast in range; larger values take the general path
    // below.
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0) {
        out.append(std::to_string(static_cast<std::int64_t>(value)));
        return;
    }
    char buffer[64];
    // Without a format argument to_chars picks the shortest text that reads back as the same
    // double, so 0.1 stays 0.1. That needs at most 24 characters, and no terminator is written,
    // hence the append up to result.ptr.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void writeScalar(std::string& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        out.append("null");
        break;
    case Json::value_t::boolean:
        out.append(value.get<bool>() ? "true" : "false");
        break;
    case Json::value_t::number_integer:
        out.append(std::to_string(value.get<std::int64_t>()));
        break;
    // Kept apart from signed integers so that values above the int64 maximum, such as
    // 18446744073709551615, keep their digits.
    case Json::value_t::number_unsigned:
        out.append(std::to_string(value.get<std::uint64_t>()));
        break;
    case Json::value_t::number_float:
        writeDouble(out, value.get<double>());
        break;
    case Json::value_t::string:
        writeString(out, value.get_ref<const std::string&>());
        break;
    // JSON has no binary type, so the bytes become a Base64 string, the same form encode gives for
    // Bytes.
    case Json::value_t::binary:
        writeString(out, crypto::base64Encode(Bytes(value.get_binary().begin(), value.get_binary().end())));
        break;
    default:
        out.append("null");
        break;
    }
}

// Recursion follows the value's own nesting. Parsed values are limited to maximumDepth, but a
// value built in code is not checked here.
void writeCompactTo(std::string& out, const Json& value) {
    if (value.is_object()) {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out.push_back(',');
            first = false;
            writeString(out, key);
            out.push_back(':');
            writeCompactTo(out, member);
        }
        out.push_back('}');
    } else if (value.is_array()) {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out.push_back(',');
            first = false;
            writeCompactTo(out, element);
        }
        out.push_back(']');
    } else {
        writeScalar(out, value);
    }
}

// The simple case folding of the code point at byte i, which moves past it.
UChar32 foldedAt(std::string_view text, std::size_t& i) {
    // Simple folding maps one code point to one code point, so "É" equals "é" but "ß" does not
    // equal "ss".
    return u_foldCase(static_cast<UChar32>(text::nextCodePoint(text, i)), U_FOLD_CASE_DEFAULT);
}

// Sorted-key order of the pretty form: case-insensitive, runs of digits by their value
// ("key2" before "key10"), and the plain byte order to break remaining ties.
bool keyLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Only when both sides stand at a digit are whole runs compared; a digit against anything
        // else is ordered by code point below.
        if (text::isAsciiDigit(a[i]) && text::isAsciiDigit(b[j])) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && text::isAsciiDigit(a[endA]))
                ++endA;
            while (endB < b.size() && text::isAsciiDigit(b[endB]))
                ++endB;
            std::string_view runA = a.substr(i, endA - i), runB = b.substr(j, endB - j);
            // Leading zeros do not count towards the value, but one digit always stays: "007"
            // becomes "7" and "000" becomes "0".
            while (runA.size() > 1 && runA.front() == '0')
                runA.remove_prefix(1);
            while (runB.size() > 1 && runB.front() == '0')
                runB.remove_prefix(1);
            // With zeros stripped, the longer run is the larger number, and equal lengths compare
            // digit by digit. Nothing is converted to an integer, so a run of any length cannot
            // overflow.
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (runA != runB)
                return runA < runB;
            i = endA;
            j = endB;
            continue;
        }
        UChar32 x = foldedAt(a, i);
        UChar32 y = foldedAt(b, j);
        if (x != y)
            return x < y;
    }
    // One key ran out first and is a prefix of the other under these rules, so the shorter sorts
    // first: "key" before "key2".
    if ((i < a.size()) != (j < b.size()))
        return j < b.size();
    // Reached when the keys differ only in case or leading zeros, such as "key01" and "key1". The
    // byte comparison keeps distinct keys from counting as equal, so the sorted output does not
    // depend on insertion order.
    return a < b;
}

// `depth` is the level of the line the value starts on. The caller has already indented that line,
// so only the members and the closing bracket are indented here.
void writePrettyTo(std::string& out, const Json& value, std::size_t depth) {
    auto indent = [&](std::size_t level) { out.append(level * 2, ' '); };
    if (value.is_object()) {
        if (value.empty()) {
            out.append("{}");
            return;
        }
        // Sorts pointers into the object, which leaves its insertion order untouched and copies no
        // subtree.
        std::vector<std::pair<const std::string*, const Json*>> members;
        for (auto it = value.begin(); it != value.end(); ++it)
            members.emplace_back(&it.key(), &it.value());
        std::sort(members.begin(), members.end(),
                  [](const auto& a, const auto& b) { return keyLess(*a.first, *b.first); });
        out.append("{\n");
        for (std::size_t i = 0; i < members.size(); ++i) {
            indent(depth + 1);
            writeString(out, *members[i].first);
            out.append(" : ");
            writePrettyTo(out, *members[i].second, depth + 1);
            out.append(i + 1 < members.size() ? ",\n" : "\n");
        }
        indent(depth);
        out.push_back('}');
    } else if (value.is_array()) {
        if (value.empty()) {
            out.append("[]");
            return;
        }
        out.append("[\n");
        for (std::size_t i = 0; i < value.size(); ++i) {
            indent(depth + 1);
            writePrettyTo(out, value[i], depth + 1);
            out.append(i + 1 < value.size() ? ",\n" : "\n");
        }
        indent(depth);
        out.push_back(']');
    } else {
        writeScalar(out, value);
    }
}

// Nesting deeper than the platform decoders accept is refused before parsing, so nothing that
// walks a parsed value recursively (the writers, copies, callers) can run out of stack.
constexpr int maximumDepth = 512;

// Counts brackets outside strings without recursion: 512 open levels pass, the 513th fails.
// Mismatched brackets are not detected here; the parser rejects those.
bool nestingWithinLimit(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string and brackets after it are
            // still taken as text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maximumDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

} // namespace

std::optional<Json> parse(std::string_view text) {
    if (!nestingWithinLimit(text))
        return std::nullopt;
    // The last argument turns parser exceptions off; bad text yields a discarded value instead.
    // The text "null" is a valid value and is returned as such, not as nullopt.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// False means too deep, malformed, or stopped by the handler. Text that is too deep produces no
// events, but for the other two the handler may already have received some.
bool parseEvents(std::string_view text, nlohmann::json_sax<Json>& handler) {
    if (!nestingWithinLimit(text))
        return false;
    return Json::sax_parse(text.begin(), text.end(), &handler);
}

std::string writeCompact(const Json& value) {
    std::string out;
    writeCompactTo(out, value);
    return out;
}

void appendString(std::string& out, std::string_view text) {
    writeString(out, text);
}

std::string writePretty(const Json& value) {
    std::string out;
    writePrettyTo(out, value, 0);
    return out;
}

// Returns its own argument, so the reference lives only as long as the value passed in.
const Json& requireObject(const Json& value) {
    if (!value.is_object())
        throw JsonDecodeError("expected a JSON object");
    return value;
}

// Relies on optional for the lookup, which also throws when `object` is not an object; missing and
// null give the same message.
const Json& required(const Json& object, std::string_view key) {
    const Json* member = optional(object, key);
    if (!member)
        throw JsonDecodeError("missing value for key \"" + std::string(key) + "\"");
    return *member;
}

// The pointer leads into `object` and must not be used after that object is changed or destroyed.
const Json* optional(const Json& object, std::string_view key) {
    if (!object.is_object())
        throw JsonDecodeError("expected a JSON object");
    auto found = object.find(std::string(key));
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

template <> std::string decode<std::string>(const Json& value) {
    if (!value.is_string())
        throw JsonDecodeError("expected a string");
    return value.get<std::string>();
}

template <> bool decode<bool>(const Json& value) {
    if (!value.is_boolean())
        throw JsonDecodeError("expected true or false");
    return value.get<bool>();
}

template <> std::int64_t decode<std::int64_t>(const Json& value) {
    // This test comes first because is_number_integer is also true for unsigned values, and
    // nlohmann stores parsed non-negative integers as unsigned. Reading 9223372036854775808 as
    // signed would wrap instead of failing.
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw JsonDecodeError("integer out of range");
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // A whole number written with a fraction part ("3.0") still reads as that integer.
        double v = value.get<double>();
        // The upper bound is exclusive because 2^63 is a valid double but one more than int64 can
        // hold, while -2^63 fits exactly. 3.5 fails the first test, and 1e30 fails the range.
        if (v == std::trunc(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0)
            return static_cast<std::int64_t>(v);
        throw JsonDecodeError("expected an integer");
    }
    throw JsonDecodeError("expected an integer");
}

// Takes the int64 rules first, so 3.0 is accepted here too, then narrows: 2147483648 is refused
// rather than truncated.
template <> int decode<int>(const Json& value) {
    std::int64_t v = decode<std::int64_t>(value);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw JsonDecodeError("integer out of range");
    return static_cast<int>(v);
}

// Integers are accepted and converted; beyond 2^53 the result may be rounded to the nearest
// double.
template <> double decode<double>(const Json& value) {
    if (!value.is_number())
        throw JsonDecodeError("expected a number");
    return value.get<double>();
}

// A value that is not a string fails inside decode<std::string> with that message; only a string
// that does not parse reports a UUID error.
template <> Uuid decode<Uuid>(const Json& value) {
    auto uuid = Uuid::parse(decode<std::string>(value));
    if (!uuid)
        throw JsonDecodeError("expected a UUID");
    return *uuid;
}

template <> Bytes decode<Bytes>(const Json& value) {
    auto bytes = crypto::base64Decode(decode<std::string>(value));
    if (!bytes)
        throw JsonDecodeError("expected Base64 data");
    return *bytes;
}

Json encode(const Uuid& uuid) {
    return uuid.string();
}
Json encode(const Bytes& bytes) {
    return crypto::base64Encode(bytes);
}

} // namespace tessary::json
