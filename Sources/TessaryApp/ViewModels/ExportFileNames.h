// The file names a message is saved or attached under, made from its subject.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary {

// `prefix`, then the first `characters` (grapheme clusters) of the subject made a plain file name
// ("/" and ":" as "-"), or `fallback` when nothing of it is left, then ".eml"; at most 255 bytes.
std::string subjectFileName(std::string_view subject, std::string_view fallback, std::size_t characters,
                            std::string_view prefix = {});

} // namespace tessary
