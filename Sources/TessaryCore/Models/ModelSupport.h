// What every model record shares: enumerations with stored raw values, their JSON form and
// printing, and hash combining.
#pragma once

#include "Platform/Bytes.h"
#include "Platform/Date.h"
#include "Platform/Json.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tessary {

// Every enumeration of the model specialises allCases<E>() (declaration order) and provides
// rawValue(E) (the stored form); fromRawValue<E>() is then the exact, case-sensitive inverse.
template <typename E> std::span<const E> allCases();

template <typename E>
concept RawValueEnum = std::is_enum_v<E> && requires(E e) {
    { rawValue(e) } -> std::convertible_to<std::string_view>;
    { allCases<E>() } -> std::convertible_to<std::span<const E>>;
};

template <RawValueEnum E> std::optional<E> fromRawValue(std::string_view raw) {
    for (E value : allCases<E>()) {
        if (std::string_view(rawValue(value)) == raw)
            return value;
    }
    return std::nullopt;
}

template <RawValueEnum E> std::ostream& operator<<(std::ostream& out, E value) {
    return out << rawValue(value);
}

namespace json {

template <RawValueEnum E> Json encode(E value) {
    return Json(std::string(rawValue(value)));
}

// The raw value string of an enumeration; any other text fails (data corrupted).
template <RawValueEnum E> E decodeEnum(const Json& value) {
    std::string raw = decode<std::string>(value);
    if (auto result = fromRawValue<E>(raw))
        return *result;
    throw JsonDecodeError("cannot initialise enumeration from invalid value \"" + raw + "\"");
}
template <RawValueEnum E> E requireEnum(const Json& object, std::string_view key) {
    return decodeEnum<E>(required(object, key));
}
template <RawValueEnum E> std::optional<E> optionalEnum(const Json& object, std::string_view key) {
    const Json* member = optional(object, key);
    if (!member)
        return std::nullopt;
    return decodeEnum<E>(*member);
}

// Lists of records that have toJson() / static fromJson().
template <typename T> Json encodeRecords(const std::vector<T>& values) {
    Json array = Json::array();
    for (const T& value : values)
        array.push_back(value.toJson());
    return array;
}
template <typename T> std::vector<T> requireRecords(const Json& object, std::string_view key) {
    const Json& array = required(object, key);
    if (!array.is_array())
        throw JsonDecodeError(std::string(key) + ": expected an array");
    std::vector<T> values;
    values.reserve(array.size());
    for (const Json& element : array)
        values.push_back(T::fromJson(element));
    return values;
}
// A required array of strings.
inline std::vector<std::string> requireStrings(const Json& object, std::string_view key) {
    const Json& array = required(object, key);
    if (!array.is_array())
        throw JsonDecodeError(std::string(key) + ": expected an array");
    std::vector<std::string> values;
    values.reserve(array.size());
    for (const Json& element : array)
        values.push_back(decode<std::string>(element));
    return values;
}

} // namespace json

// Combines the hash of `value` into `seed` (boost-style mixing). Enumerations hash as their raw
// value text, optionals with a presence marker, lists with their count first.
inline void hashMix(std::size_t& seed, std::size_t h) {
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T> void hashCombine(std::size_t& seed, const T& value) {
    if constexpr (RawValueEnum<T>)
        hashMix(seed, std::hash<std::string_view>{}(std::string_view(rawValue(value))));
    else
        hashMix(seed, std::hash<T>{}(value));
}
inline void hashCombine(std::size_t& seed, const Date& date) {
    hashMix(seed, std::hash<double>{}(date.secondsSince1970));
}
inline void hashCombine(std::size_t& seed, const Bytes& bytes) {
    hashMix(seed, std::hash<std::string_view>{}(stringViewFromBytes(bytes)));
}
template <typename T> void hashCombine(std::size_t& seed, const std::optional<T>& value) {
    hashMix(seed, value.has_value() ? 1 : 0);
    if (value)
        hashCombine(seed, *value);
}
template <typename T> void hashCombine(std::size_t& seed, const std::vector<T>& values) {
    hashMix(seed, values.size());
    for (const T& value : values)
        hashCombine(seed, value);
}

} // namespace tessary
