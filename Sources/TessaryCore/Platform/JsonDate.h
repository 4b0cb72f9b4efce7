// Dates inside record JSON: each file or column that holds JSON states which form its coder uses.
#pragma once

#include "Platform/Date.h"
#include "Platform/Json.h"

namespace tessary {

enum class JsonDateForm {
    // A number of seconds since 2001-01-01 00:00:00 UTC (the default coder form).
    referenceDateSeconds,
    // ISO-8601 text with whole seconds, "2026-12-19T08:30:00Z"; fractions are refused on reading.
    iso8601,
};

namespace json {

Json encode(Date date, JsonDateForm form);
// JsonDecodeError when the value is not a date of the given form.
Date decodeDate(const Json& value, JsonDateForm form);

inline Date requireDate(const Json& object, std::string_view key, JsonDateForm form) {
    return decodeDate(required(object, key), form);
}
inline std::optional<Date> optionalDate(const Json& object, std::string_view key, JsonDateForm form) {
    const Json* member = optional(object, key);
    if (!member)
        return std::nullopt;
    return decodeDate(*member, form);
}

} // namespace json
} // namespace tessary
