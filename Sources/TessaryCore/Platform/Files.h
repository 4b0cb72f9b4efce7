// File helpers over POSIX: atomic writes, whole-file reads, private folders and flock locks.
// Failures are the platform's own errors (std::system_error carrying errno).
#pragma once

#include "Platform/Bytes.h"
#include "Platform/Descriptor.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tessary::files {

// Writes through a temporary file (".<name>.tmp-<random>") created with `mode` from the start in
// the target's folder, fsyncs it and renames it over the target, so readers see the old or the new
// file, never a part. A FolderWriteGuard on the folder is held meanwhile.
void atomicWrite(const std::filesystem::path& path, std::string_view contents, mode_t mode = 0600);
inline void atomicWrite(const std::filesystem::path& path, const Bytes& contents, mode_t mode = 0600) {
    atomicWrite(path, stringViewFromBytes(contents), mode);
}

// Marks writes through temporary files in a folder as in progress while it lives: a shared flock
// on the folder itself, which removeStaleTemporaries in any process must get exclusively. Best
// effort: a folder that cannot be opened or locked is not marked.
class FolderWriteGuard {
public:
    explicit FolderWriteGuard(const std::filesystem::path& folder);
    ~FolderWriteGuard();
    FolderWriteGuard(const FolderWriteGuard&) = delete;
    FolderWriteGuard& operator=(const FolderWriteGuard&) = delete;

private:
    int m_fd = -1;
};

// Removes the temporaries (".<name>.tmp-<hex digits and dashes>") that writers of the given target
// names left in `folder` when they were killed. Only when no write is in progress there in any
// process (no FolderWriteGuard held); otherwise it leaves everything for a later call. Never
// throws; returns how many it removed.
int removeStaleTemporaries(const std::filesystem::path& folder, const std::vector<std::string>& targetNames) noexcept;

// The whole file, or std::nullopt when it does not exist; other failures throw.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Creates the folder and its missing parents; folders it creates get `mode`.
void createDirectories(const std::filesystem::path& path, mode_t mode = 0700);

// A per-user private temporary folder (mode 0700) below the system temporary directory,
// created on first use.
std::filesystem::path privateTemporaryDirectory();
// A fresh, uniquely named empty folder (mode 0700) inside privateTemporaryDirectory().
std::filesystem::path makeUniqueTemporaryDirectory(std::string_view prefix);
// The folder `name` (one path component) inside privateTemporaryDirectory(), created on first use
// and kept; refused (EPERM) when it is a link, not a folder or another user's.
std::filesystem::path privateTemporarySubdirectory(std::string_view name);

// Creates the file `name` (one path component) in `folder` with O_EXCL and O_NOFOLLOW, so neither
// an existing file nor a link planted under that name is ever written through, and returns it open
// for writing with `mode`.
Descriptor createNewFile(const std::filesystem::path& folder, std::string_view name, mode_t mode = 0600);
// The same file, written with `contents` and fsynced. A failed write removes the part written.
void writeNewFile(const std::filesystem::path& folder, std::string_view name, std::string_view contents,
                  mode_t mode = 0600);

// An flock(2) lock held for the lifetime of the object. The lock file is created with mode 0600
// when missing. Blocks until the lock is granted; throws std::system_error when the file cannot
// be opened or locked. As with flock(2) itself, a child forked while the lock is held shares it
// until the child closes the inherited descriptor (exec closes it).
class FileLock {
public:
    enum class Mode { shared, exclusive };
    FileLock(const std::filesystem::path& path, Mode mode);
    // Does not wait: std::nullopt when another holder's lock conflicts.
    static std::optional<FileLock> tryLock(const std::filesystem::path& path, Mode mode);
    // Waits at most `timeout`: std::nullopt when another holder's lock still conflicts then.
    static std::optional<FileLock> lockWithin(const std::filesystem::path& path, Mode mode,
                                              std::chrono::milliseconds timeout);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;

private:
    FileLock(const std::filesystem::path& path, Mode mode, bool wait);
    int m_fd = -1;
};

} // namespace tessary::files
