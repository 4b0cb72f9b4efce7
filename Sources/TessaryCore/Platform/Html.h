// Escaping text for the HTML we write, and the regex budget for patterns run over HTML from mail.
#pragma once

#include "Platform/Regex.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary {

// "&", "<", ">" and '"' as entities; "'" stays, since every attribute we write is double-quoted.
std::string htmlEscaped(std::string_view text);

// Bounds the regex engine's work on one search over HTML from mail (in ICU steps) so a huge
// newsletter cannot stall the reader; a search that runs out counts as not matching.
inline constexpr std::int32_t htmlPatternTimeLimit = 1000;

// Case-insensitive, within that bound: how most patterns over mail HTML are compiled.
inline RegexOptions htmlPatternOptions() { return RegexOptions{.caseInsensitive = true, .timeLimit = htmlPatternTimeLimit}; }

} // namespace tessary
