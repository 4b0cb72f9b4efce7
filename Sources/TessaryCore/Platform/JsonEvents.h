// JSON read as the parser's events, for readers of one small shape that need no parsed value.
#pragma once

#include "Platform/Json.h"

#include <string_view>

namespace tessary::json {

// The parser's events for the text, handed to `handler` as they come (no value is built), within
// parse()'s limits: false when the text is not one well-formed JSON value, nests arrays and objects
// more than 512 deep, or the handler stopped the parse.
bool parseEvents(std::string_view text, nlohmann::json_sax<Json>& handler);

} // namespace tessary::json
