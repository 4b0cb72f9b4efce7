// File helpers shared by the storage tests.
#pragma once

#include "Platform/Files.h"
#include "TestSupport.h"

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

// The process umask for one test (files' modes depend on it), the previous one put back after.
struct ScopedUmask {
    explicit ScopedUmask(mode_t mask) : previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;
    mode_t previous;
};

// A private HOME (without a cloud-drive folder) and XDG data folder for one test, with
// TESSARY_STORAGE_DIR unset; `config` is a configuration file path inside it.
struct IsolatedHome {
    TemporaryDirectory temp;
    ScopedEnvironment home{"HOME", (temp / "home").string()};
    ScopedEnvironment dataHome{"XDG_DATA_HOME", (temp / "xdg").string()};
    ScopedEnvironment storageDir{"TESSARY_STORAGE_DIR", std::nullopt};
    std::filesystem::path config = temp / "config" / "storage-config.json";
};

} // namespace tessary::testing
