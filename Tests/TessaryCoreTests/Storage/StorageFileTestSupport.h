// File helpers shared by the storage tests.
#pragma once

#include "Platform/Files.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace tessary::testing {

// Writes `text` as the whole file, creating the folders above it.
inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The file's bytes, or "<missing>" when it cannot be read.
inline std::string readText(const std::filesystem::path& path) {
    return files::readFile(path).value_or("<missing>");
}

// The permission bits (0777), or 0 when the path does not exist.
inline unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

} // namespace tessary::testing
