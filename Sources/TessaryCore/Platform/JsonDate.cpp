// Date encodings for record JSON.
#include "Platform/JsonDate.h"

namespace tessary::json {

// Turns a date into one JSON value and back in the form the caller names, so a reader has to pass
// the form that was used for writing.
Json encode(Date date, JsonDateForm form) {
    switch (form) {
    case JsonDateForm::referenceDateSeconds:
        return Json(date.secondsSinceReferenceDate());
    case JsonDateForm::iso8601:
        return Json(date.iso8601());
    }
    // An enum value outside the two cases still gets encoded, as seconds; decodeDate throws for
    // such a value.
    return Json(date.secondsSinceReferenceDate());
}

Date decodeDate(const Json& value, JsonDateForm form) {
    switch (form) {
    case JsonDateForm::referenceDateSeconds:
        return Date::fromReferenceDate(decode<double>(value));
    case JsonDateForm::iso8601: {
        std::string text = decode<std::string>(value);
        if (auto date = Date::parseISO8601(text))
            return *date;
        throw JsonDecodeError("date is not ISO-8601 text with whole seconds: " + text);
    }
    }
    throw JsonDecodeError("unknown date form");
}

} // namespace tessary::json
