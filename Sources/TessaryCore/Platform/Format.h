// Formatting of numbers shown to users.
#pragma once

#include <cstdint>
#include <string>

namespace tessary::format {

// A byte count as a file size in decimal units ("Zero KB", "532 bytes", "1.2 MB").
std::string fileSize(std::int64_t bytes);

} // namespace tessary::format
