// How every tool reads its arguments: a member of the wrong JSON type counts as absent, so the
// tool applies its default or its error for a missing argument.
#pragma once

#include "Platform/Json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::mcp {

// A JSON string.
std::optional<std::string> textArgument(const Json& args, std::string_view key);
// true or false; the numbers 0 and 1 count as false and true.
std::optional<bool> boolArgument(const Json& args, std::string_view key);
// A number with an integral value (true and false count as 1 and 0); no fraction, no numeric text.
std::optional<std::int64_t> integerArgument(const Json& args, std::string_view key);
// An array of strings only; with `acceptSingleText` a string is a list of one.
std::optional<std::vector<std::string>> textListArgument(const Json& args, std::string_view key,
                                                         bool acceptSingleText = false);
// A JSON object.
const Json* objectArgument(const Json& args, std::string_view key);
// An object whose every value is a string.
std::optional<std::map<std::string, std::string>> textMapArgument(const Json& args, std::string_view key);

// Whether the text holds a control character (C0, DEL or C1).
bool holdsControlCharacter(std::string_view text);
// The text with each control character written as an escape ("\r", "\n", "\t", else "\u00XX"),
// so that a text quoted back to the client cannot start a line or a header of its own.
std::string escapingControlCharacters(std::string_view text);

} // namespace tessary::mcp
