// JSON values, strict record decoding and the exact output forms the stored files use.
//
// Record rules: a required key that is missing, null or of the wrong type fails the whole record
// (JsonDecodeError); an optional key may be missing or null (both give std::nullopt); keys that are
// not field names are ignored. Objects keep the order their keys were added in.
#pragma once

#include "Platform/Bytes.h"
#include "Platform/TessaryError.h"
#include "Platform/Uuid.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessary {

using Json = nlohmann::ordered_json;

class JsonDecodeError : public TessaryErrorBase<JsonDecodeError> {
public:
    enum class Kind { decodeFailed };

    // `message` names the key or value that did not decode.
    explicit JsonDecodeError(std::string message) : TessaryErrorBase(std::move(message)) {}
    Kind kind() const { return Kind::decodeFailed; }
};

// The case's name.
inline std::string toString(JsonDecodeError::Kind) { return "decodeFailed"; }

namespace json {

// std::nullopt when the text is not one well-formed JSON value, or nests arrays and objects more
// than 512 deep.
std::optional<Json> parse(std::string_view text);

// Both writers: non-ASCII written as UTF-8, "/" escaped as "\/", whole doubles without a fraction
// ("2" for 2.0); a non-finite number throws std::domain_error.
// No white space at all; keys in insertion order.
std::string writeCompact(const Json& value);
// Appends one string value as both writers write it, quotes included.
void appendString(std::string& out, std::string_view text);
// Two-space indentation, one member per line, " : " between key and value, "[]" and "{}" when
// empty. Keys sorted ignoring case, digit runs by value ("key2" before "key10"), ties by bytes.
std::string writePretty(const Json& value);

// The object itself, or JsonDecodeError when `value` is not an object.
const Json& requireObject(const Json& value);
// The member, or JsonDecodeError when it is missing or null.
const Json& required(const Json& object, std::string_view key);
// The member, or nullptr when it is missing or null.
const Json* optional(const Json& object, std::string_view key);

// Typed access. Integers must be JSON integers (a fraction fails); doubles accept any number;
// Uuid reads the 36-character text in either case; Bytes reads one standard Base64 string.
template <typename T> T decode(const Json& value);
template <> std::string decode<std::string>(const Json& value);
template <> bool decode<bool>(const Json& value);
template <> std::int64_t decode<std::int64_t>(const Json& value);
template <> int decode<int>(const Json& value);
template <> double decode<double>(const Json& value);
template <> Uuid decode<Uuid>(const Json& value);
template <> Bytes decode<Bytes>(const Json& value);

template <typename T> T require(const Json& object, std::string_view key) { return decode<T>(required(object, key)); }

template <typename T> std::optional<T> optionalValue(const Json& object, std::string_view key) {
    const Json* member = optional(object, key);
    if (!member)
        return std::nullopt;
    return decode<T>(*member);
}

// Writers for the same encodings.
Json encode(const Uuid& uuid);
Json encode(const Bytes& bytes);

} // namespace json
} // namespace tessary
