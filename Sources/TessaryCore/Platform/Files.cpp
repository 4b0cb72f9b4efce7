// POSIX file helpers. Errors carry errno in std::system_error so callers can tell them apart.
#include "Platform/Files.h"

#include "Platform/Crypto.h"
#include "Platform/Descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary::files {

namespace {

// Offers file operations that throw the errno of the step that failed, next to best-effort
// marking, syncing and cleanup of folders. Replacing a file goes through a temporary beside it,
// written, synced and renamed while a shared flock on the folder is held; removing leftovers needs
// that flock exclusively, so writers and cleanup exclude each other through the kernel, across
// processes. New files are created relative to an open folder descriptor and removed again when a
// later step fails. Locks live exactly as long as the descriptor behind them.
[[noreturn]] void throwErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// write(2) may take fewer bytes than asked for, so the loop moves on by what was taken: of 10
// bytes with 4 written, the next call starts at byte 4 with 6 left. Empty contents make no call.
void writeAll(int fd, std::string_view contents, const std::string& what) {
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, what);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// A bare name such as "notes.txt" has an empty parent, which open(2) would refuse; "." names the
// current folder instead.
std::filesystem::path folderOf(const std::filesystem::path& path) {
    auto parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// A rename is recorded in the folder, so a crash may undo it until the folder is synced too. A
// failed open is ignored: atomicWrite has replaced the file by then, and an exception would
// suggest it had not.
void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // best effort: some file systems refuse fsync on folders
        ::close(fd);
    }
}

void makeFolder(const std::filesystem::path& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) == 0)
        return;
    // Saved at once, since the stat below can overwrite errno.
    int error = errno;
    struct stat info {};
    // stat follows links, so a link to a folder is accepted here, unlike in ensurePrivateFolder.
    // Looking after mkdir has failed also copes with another process creating the folder at the
    // same moment.
    if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return;
    throwErrno(error == EEXIST ? ENOTDIR : error, "cannot create folder " + path.string());
}

int openFolder(const std::filesystem::path& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The random part of a temporary name: hexadecimal digits, with the dashes of a UUID.
bool isTemporarySuffix(std::string_view suffix) {
    // all_of is true for an empty range, hence the separate test for an empty suffix.
    return !suffix.empty() && std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
    });
}

// Creates `folder` (mode 0700) unless it exists; its name may be predictable, so it must be a real
// folder of this user, not a link, and nobody else may look into it.
void ensurePrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throwErrno(errno, "cannot create " + folder.string());
    struct stat info {};
    // lstat looks at the name itself: a link, even one to a folder of this user, is not S_ISDIR
    // and is refused with EPERM.
    if (::lstat(folder.c_str(), &info) != 0)
        throwErrno(errno, "cannot inspect " + folder.string());
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throwErrno(EPERM, folder.string() + " is not a private folder of this user");
    // 077 covers the bits of group and others: a folder found with 0755 gives 055 and is set to
    // 0700, one with 0700 gives 0 and is left as it is.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        throwErrno(errno, "cannot restrict " + folder.string());
}

// Keeps a name that is joined to a folder from leading elsewhere; "", ".." and "a/b" fail with
// EINVAL. A NUL is refused because c_str() would end there, creating a file under a shorter name.
void requireSingleComponent(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        throwErrno(EINVAL, "not a file name: " + std::string(name));
}

} // namespace

FolderWriteGuard::FolderWriteGuard(const std::filesystem::path& folder) : m_fd(openFolder(folder)) {
    if (m_fd < 0)
        return;
    // Shared locks do not block each other, so writers run side by side; this waits only while
    // removeStaleTemporaries holds the folder exclusively.
    while (::flock(m_fd, LOCK_SH) != 0) {
        if (errno == EINTR)
            continue;
        ::close(m_fd);
        // Marks the guard as holding nothing; the write then goes on without it.
        m_fd = -1;
        return;
    }
}

FolderWriteGuard::~FolderWriteGuard() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int removeStaleTemporaries(const std::filesystem::path& folder, const std::vector<std::string>& targetNames) noexcept {
    Descriptor fd(openFolder(folder));
    if (fd.get() < 0)
        return 0;
    // Granted only while nobody holds a FolderWriteGuard here: every temporary left is stale.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means a writer is at work. That and other failures leave the temporaries
        // alone, without waiting.
        if (errno != EINTR)
            return 0;
    }
    int removed = 0;
    std::error_code error;
    // The error_code forms keep listing failures from throwing: an unreadable folder, or an error
    // midway, ends the loop with the count so far.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        for (const auto& target : targetNames) {
            // For the target "a.json", ".a.json.tmp-0f3c" matches, while ".a.json.tmp-" (nothing
            // after the prefix) and ".a.json.tmp-new" (not hexadecimal) stay.
            const std::string prefix = "." + target + ".tmp-";
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                isTemporarySuffix(std::string_view(name).substr(prefix.size())) &&
                ::unlink(entry->path().c_str()) == 0) {
                ++removed;
                break;
            }
        }
    }
    return removed;
}

void atomicWrite(const std::filesystem::path& path, std::string_view contents, mode_t mode) {
    const auto folder = folderOf(path);
    // Taken before the temporary exists and held past the rename, so that a cleanup in another
    // process cannot unlink it in between.
    FolderWriteGuard writing(folder);
    // removeStaleTemporaries looks for this same form; change both together.
    const std::string base = "." + path.filename().string() + ".tmp-";
    std::filesystem::path temporary;
    Descriptor fd;
    // Six random bytes give 12 hexadecimal digits, so clashes are rare. A taken name is retried
    // with new digits until attempt 100, the 101st try; other errors throw at once.
    for (int attempt = 0;; ++attempt) {
        temporary = folder / (base + crypto::hexEncoded(crypto::randomBytes(6)));
        // O_EXCL with the final mode: the data is never readable under looser permissions.
        fd =
            Descriptor(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (fd.get() >= 0)
            break;
        if (errno != EEXIST || attempt >= 100)
            throwErrno(errno, "cannot create temporary file in " + folder.string());
    }
    // The order matters: the contents are synced before the rename gives them the real name, or a
    // crash could leave a partial file there. Closing first lets a late write error still stop the
    // replacement.
    try {
        // The umask may have removed bits the caller asked for.
        if (::fchmod(fd.get(), mode) != 0)
            throwErrno(errno, "cannot set permissions of " + temporary.string());
        writeAll(fd.get(), contents, "cannot write " + temporary.string());
        if (::fsync(fd.get()) != 0)
            throwErrno(errno, "cannot sync " + temporary.string());
        if (fd.close() != 0)
            throwErrno(errno, "cannot close " + temporary.string());
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            throwErrno(errno, "cannot replace " + path.string());
    } catch (...) {
        fd.reset();
        ::unlink(temporary.c_str());
        // The rename is the last step of the block, so the old target is still intact here.
        throw;
    }
    syncFolder(folder);
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // ENOENT also covers a missing folder on the way to the file.
        if (errno == ENOENT)
            return std::nullopt;
        throwErrno(errno, "cannot open " + path.string());
    }
    std::string contents;
    char buffer[65536];
    for (;;) {
        // Reading until 0 rather than up to a size asked for beforehand also works for files that
        // grow meanwhile.
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, "cannot read " + path.string());
        }
        if (got == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return contents;
}

void createDirectories(const std::filesystem::path& path, mode_t mode) {
    if (path.empty())
        return;
    std::filesystem::path current;
    // Normalising turns "a/../b" into "b", so "a" is not created. Then the prefixes are made from
    // the top: "/x/y" skips "/" and makes "/x", then "/x/y".
    for (const auto& part : path.lexically_normal()) {
        current /= part;
        if (part.empty() || part == "/" || part == "." || part == "..")
            continue;
        makeFolder(current, mode);
    }
}

std::filesystem::path privateTemporaryDirectory() {
    std::filesystem::path base = "/tmp";
    // A TMPDIR that is set but empty counts as unset. The user id in the name below keeps users
    // who share the base folder apart.
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        base = tmp;
    auto folder = base / ("tessary-" + std::to_string(::getuid()));
    ensurePrivateFolder(folder);
    return folder;
}

std::filesystem::path makeUniqueTemporaryDirectory(std::string_view prefix) {
    // mkdtemp replaces the six X in place, so `pattern` must be writable and holds the real name
    // afterwards.
    std::string pattern = (privateTemporaryDirectory() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throwErrno(errno, "cannot create a temporary folder");
    return pattern;
}

std::filesystem::path privateTemporarySubdirectory(std::string_view name) {
    // Checked before the join, where a name starting with "/" would replace the private folder
    // altogether.
    requireSingleComponent(name);
    auto folder = privateTemporaryDirectory() / std::string(name);
    ensurePrivateFolder(folder);
    return folder;
}

Descriptor createNewFile(const std::filesystem::path& folder, std::string_view name, mode_t mode) {
    requireSingleComponent(name);
    const std::string fileName(name);
    const auto path = folder / fileName;
    // O_NOFOLLOW refuses a folder name that is itself a link. Creating the file relative to this
    // descriptor means that swapping the folder's name afterwards cannot redirect it.
    Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folderFd.get() < 0)
        throwErrno(errno, "cannot open folder " + folder.string());
    Descriptor fd(::openat(folderFd.get(), fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           mode));
    if (fd.get() < 0)
        throwErrno(errno, "cannot create " + path.string());
    if (::fchmod(fd.get(), mode) != 0) {
        // Closing and unlinking may change errno, so the cause is saved first.
        const int error = errno;
        fd.reset();
        ::unlinkat(folderFd.get(), fileName.c_str(), 0);
        throwErrno(error, "cannot set permissions of " + path.string());
    }
    return fd;
}

void writeNewFile(const std::filesystem::path& folder, std::string_view name, std::string_view contents,
                  mode_t mode) {
    // Outside the try block: when creation fails with EEXIST, the file under that name is not ours
    // and the cleanup must not unlink it.
    Descriptor fd = createNewFile(folder, name, mode);
    const auto path = folder / std::string(name);
    try {
        writeAll(fd.get(), contents, "cannot write " + path.string());
        if (::fsync(fd.get()) != 0)
            throwErrno(errno, "cannot sync " + path.string());
        if (fd.close() != 0)
            throwErrno(errno, "cannot close " + path.string());
    } catch (...) {
        fd.reset();
        ::unlink(path.c_str());
        throw;
    }
}

FileLock::FileLock(const std::filesystem::path& path, Mode mode) : FileLock(path, mode, true) {}

FileLock::FileLock(const std::filesystem::path& path, Mode mode, bool wait) {
    // Opened without O_TRUNC, so a file that already has contents keeps them.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throwErrno(errno, "cannot open lock file " + path.string());
    int operation = (mode == Mode::shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    while (::flock(m_fd, operation) != 0) {
        if (errno == EINTR)
            continue;
        int error = errno;
        ::close(m_fd);
        // The descriptor is closed by hand because a destructor does not run for a constructor
        // that throws.
        m_fd = -1;
        throwErrno(error, "cannot lock " + path.string());
    }
}

std::optional<FileLock> FileLock::tryLock(const std::filesystem::path& path, Mode mode) {
    try {
        return FileLock(path, mode, false);
    } catch (const std::system_error& error) {
        // A conflicting lock is an ordinary answer here; a file that cannot be opened still
        // throws.
        if (error.code() == std::errc::operation_would_block)
            return std::nullopt;
        throw;
    }
}

std::optional<FileLock> FileLock::lockWithin(const std::filesystem::path& path, Mode mode,
                                             std::chrono::milliseconds timeout) {
    // flock(2) has no time limit of its own: poll, backing off from 1 ms to 50 ms.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::chrono::milliseconds pause(1);
    for (;;) {
        if (auto lock = tryLock(path, mode))
            return lock;
        // The lock is tried before the time is checked, so a zero timeout still makes one attempt.
        // With 10 ms the pauses are about 1, 2 and 4 ms, then 8 cut to the remaining 3, followed
        // by a last try.
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

FileLock::~FileLock() {
    if (m_fd >= 0)
        ::close(m_fd); // closing the descriptor releases the lock
}

// The source is left with -1, so one object alone closes the descriptor.
FileLock::FileLock(FileLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far is released before the other one is taken over.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

} // namespace tessary::files
