// File copies through temporary siblings, and the database-file steps of moving and restoring.
#include "Storage/StorageLocationSupport.h"

#include "Platform/Descriptor.h"
#include "Platform/Files.h"
#include "Platform/Uuid.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary::storage_detail {

namespace fs = std::filesystem;

// Supplies path helpers and crash-resistant file copies. The home directory comes from HOME, then
// the password database, then "/". A copy is written to a new sibling of the target, flushed, and
// then renamed over it, so readers see either the old file or the complete new one. The sibling
// shares the target's folder, which keeps the rename within one directory.
fs::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home);
    // No HOME in the environment: ask the password database.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit. The strings in entry point into this buffer,
    // so it must outlive the copy of pw_dir.
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry yields return code 0 and a null result, so both are tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return fs::path(result->pw_dir);
    return fs::path("/");
}

// "/data/x/../Tessary/" becomes "/data/Tessary", while "/" keeps its only character. Symbolic
// links are not resolved, so two routes to one folder can still differ.
fs::path standardized(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    std::string text = (error ? path : absolute).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return fs::path(text);
}

bool fileExists(const fs::path& path) {
    std::error_code error;
    // A path that cannot be examined counts as absent.
    return fs::exists(path, error);
}

void removeIgnoringErrors(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

void setPrivatePermissionsIgnoringErrors(const fs::path& path) {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ignored);
}

// Only builds the name and creates nothing: "/data/vault.enc" gives "/data/.vault.enc.tmp-" plus a
// random part.
fs::path temporarySiblingPath(const fs::path& target) {
    return target.parent_path() / ("." + target.filename().string() + ".tmp-" + Uuid::random().string());
}

namespace {

[[noreturn]] void throwErrno(int code, const std::string& what) {
    throw std::system_error(code, std::generic_category(), what);
}

} // namespace

fs::path copyToTemporarySibling(const fs::path& source, const fs::path& target) {
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        throwErrno(errno, "cannot open " + source.string());
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporarySiblingPath(target);
        // O_EXCL turns a name clash into EEXIST instead of opening the existing file; only that
        // error earns another name.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            throwErrno(errno, "cannot create " + temporary.string());
    }
    if (fd < 0)
        throwErrno(EEXIST, "cannot create " + temporary.string());
    Descriptor out(fd);
    try {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            ssize_t count = ::read(in.get(), buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                throwErrno(errno, "cannot read " + source.string());
            if (count == 0)
                break;
            // write may accept less than asked: of 1000 bytes, a first step of 600 leaves 400 to
            // send from offset 600.
            for (ssize_t written = 0; written < count;) {
                ssize_t step = ::write(out.get(), buffer.data() + written, static_cast<std::size_t>(count - written));
                if (step < 0 && errno == EINTR)
                    continue;
                if (step < 0)
                    throwErrno(errno, "cannot write " + temporary.string());
                written += step;
            }
        }
        // Flushed before the caller renames it, or a crash could leave the target's name on
        // incomplete data.
        if (::fsync(out.get()) != 0)
            throwErrno(errno, "cannot write " + temporary.string());
        // Closed by hand because an error found at close must still fail the copy.
        if (out.close() != 0)
            throwErrno(errno, "cannot write " + temporary.string());
    } catch (...) {
        removeIgnoringErrors(temporary);
        throw;
    }
    return temporary;
}

void copyFileReplacing(const fs::path& source, const fs::path& target) {
    // Held from before the temporary exists until it is renamed or removed, so stale-file cleanup
    // leaves it alone.
    files::FolderWriteGuard writing(target.parent_path());
    fs::path temporary = copyToTemporarySibling(source, target);
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        removeIgnoringErrors(temporary);
        throw std::system_error(error, "cannot replace " + target.string());
    }
}

} // namespace tessary::storage_detail
