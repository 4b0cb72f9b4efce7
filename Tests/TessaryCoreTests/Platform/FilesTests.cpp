/*
 * Tests file writing, private folders and file locks on real files, with a temporary folder for
 * each test. Several permission checks fix the umask first, so that the mode they see comes from
 * the code and not from the shell that started them. Most lock checks ask from a forked child,
 * which sees the lock as another process does and answers through its exit status. The test of a
 * blocked lock has its own child and uses pipes to put the steps of both processes in order.
 */
#include "Platform/Files.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessary;
using tessary::files::FileLock;
using tessary::testing::TemporaryDirectory;

namespace {

// The mask removes the file type and keeps the permission bits with setuid, setgid and sticky. If
// stat fails, the test is marked as failed and the zeroed struct gives 0.
mode_t permissionsOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// Sets the umask for the life of the object. The umask belongs to the whole process, so it has to
// be put back for the tests that follow.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskGuard() { ::umask(m_old); }

private:
    mode_t m_old;
};

// Runs `child` in a forked process and returns its exit status; kills it after `seconds`.
int runInChild(const std::function<int()>& child, int seconds = 10) {
    pid_t pid = ::fork();
    // _exit ends the child without running destructors or exit handlers, so it neither deletes the
    // parent's temporary folder nor prints its buffered output again.
    if (pid == 0)
        ::_exit(child());
    EXPECT_GT(pid, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child is still running, which lets the loop watch the
        // deadline.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A child ended by a signal gives 128 plus its number, such as 137 for SIGKILL (9), so a
        // crash is not taken for an answer of 0 or 1.
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // Exit statuses are never negative, so a timeout cannot be mistaken for one.
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Counts direct entries only. Hidden files are included, so a leftover temporary file would show
// up.
std::size_t entriesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

TEST(Files, AtomicWriteCreatesPrivateFile) {
    TemporaryDirectory dir;
    // A umask of 0 takes nothing away, so the 0600 below must be what atomicWrite itself asked
    // for.
    UmaskGuard open(0);
    auto target = dir / "vault.enc";
    files::atomicWrite(target, std::string_view("secret"));
    EXPECT_EQ(files::readFile(target), "secret");
    EXPECT_EQ(permissionsOf(target), 0600u);
    EXPECT_EQ(entriesIn(dir.path()), 1u); // no temporary left behind
}

TEST(Files, AtomicWriteReplacesAndSetsTheRequestedMode) {
    TemporaryDirectory dir;
    // This umask would reduce 0644 to 0600 if the mode were only passed on when the file is
    // created.
    UmaskGuard restrictive(077);
    auto target = dir / "storage-config.json";
    files::atomicWrite(target, std::string_view("old contents that are longer"), 0644);
    EXPECT_EQ(permissionsOf(target), 0644u); // the umask does not narrow what was asked for
    // Without a mode the file becomes 0600 again and does not inherit 0644 from the one it
    // replaces. The shorter contents would show any old bytes left behind them.
    files::atomicWrite(target, Bytes{'n', 'e', 'w'});
    EXPECT_EQ(files::readFile(target), "new");
    EXPECT_EQ(permissionsOf(target), 0600u);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(Files, AtomicWriteKeepsAnOpenReaderOnTheOldFile) {
    TemporaryDirectory dir;
    auto target = dir / "data";
    files::atomicWrite(target, std::string_view("first"));
    std::ifstream reader(target);
    files::atomicWrite(target, std::string_view("second"));
    std::string seen;
    // Nothing is read until after the second write, so "first" can only come from the old file,
    // which stays open although its name now leads to the new one.
    reader >> seen;
    EXPECT_EQ(seen, "first");
    EXPECT_EQ(files::readFile(target), "second");
}

TEST(Files, AtomicWriteIntoMissingFolderThrowsErrno) {
    TemporaryDirectory dir;
    try {
        files::atomicWrite(dir / "missing" / "file", std::string_view("x"));
        FAIL() << "expected an error";
    } catch (const std::system_error& error) {
        // Checks the code as well as the type, so that callers can tell a missing folder from
        // other failures.
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

TEST(Files, ReadFile) {
    TemporaryDirectory dir;
    // An absent file gives an empty optional and an empty file an empty string. Callers can rely
    // on the difference.
    EXPECT_EQ(files::readFile(dir / "absent"), std::nullopt);
    // The length is given because the constructor would otherwise stop at the NUL.
    std::string binary("a\0b\xFF", 4);
    files::atomicWrite(dir / "binary", binary);
    EXPECT_EQ(files::readFile(dir / "binary"), binary);
    files::atomicWrite(dir / "empty", std::string_view());
    EXPECT_EQ(files::readFile(dir / "empty"), "");
    // A path that leads through a regular file is an error and does not count as absent.
    EXPECT_THROW(files::readFile(dir.path() / "binary" / "child"), std::system_error); // not a folder
}

TEST(Files, CreateDirectories) {
    TemporaryDirectory dir;
    UmaskGuard open(0);
    auto nested = dir / "a" / "b" / "c";
    files::createDirectories(nested);
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    // The folders made on the way are as private as the last one, even with an open umask.
    EXPECT_EQ(permissionsOf(dir / "a"), 0700u);
    EXPECT_EQ(permissionsOf(nested), 0700u);
    EXPECT_NO_THROW(files::createDirectories(nested)); // already there
    files::atomicWrite(dir / "file", std::string_view("x"));
    EXPECT_THROW(files::createDirectories(dir / "file" / "sub"), std::system_error);
}

TEST(Files, PrivateTemporaryFolders) {
    TemporaryDirectory dir;
    // Must come before the first call, since the private folder is expected inside TMPDIR.
    tessary::testing::ScopedEnvironment tmp("TMPDIR", dir.path().string());
    auto privateFolder = files::privateTemporaryDirectory();
    EXPECT_EQ(privateFolder.parent_path(), dir.path());
    EXPECT_EQ(permissionsOf(privateFolder), 0700u);
    auto a = files::makeUniqueTemporaryDirectory("export");
    auto b = files::makeUniqueTemporaryDirectory("export");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), privateFolder);
    EXPECT_EQ(permissionsOf(a), 0700u);
    EXPECT_EQ(entriesIn(a), 0u);
    EXPECT_TRUE(a.filename().string().starts_with("export-"));

    // A folder of that name that is not ours to trust is refused.
    std::filesystem::remove_all(privateFolder);
    // The link leads to a real folder, so a check that follows links would accept it. The link
    // itself has to be noticed.
    std::filesystem::create_directory_symlink(dir.path(), privateFolder);
    EXPECT_THROW(files::privateTemporaryDirectory(), std::system_error);
}

TEST(Files, NewFileIsNeverWrittenThroughAnExistingName) {
    TemporaryDirectory dir;
    const auto outside = dir / "outside.txt";
    files::atomicWrite(outside, std::string_view("keep"));
    struct Case {
        const char* name;
        // Puts something at the name that writeNewFile is about to use.
        std::function<void(const std::filesystem::path&)> plant;
    };
    const Case cases[] = {
        {"a file already there", [](const auto& path) { files::atomicWrite(path, std::string_view("old")); }},
        {"a link to a file elsewhere", [&](const auto& path) { std::filesystem::create_symlink(outside, path); }},
        {"a dangling link", [&](const auto& path) { std::filesystem::create_symlink(dir / "nowhere", path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder named after it, so what one case leaves behind does not affect
        // the next.
        const auto folder = dir / c.name;
        std::filesystem::create_directory(folder);
        c.plant(folder / "invite.ics");
        EXPECT_THROW(files::writeNewFile(folder, "invite.ics", "new"), std::system_error);
        // Creating a file through the dangling link would have made its target appear.
        EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    }
    EXPECT_EQ(files::readFile(outside), "keep");
    EXPECT_EQ(files::readFile(dir / cases[0].name / "invite.ics"), "old");

    // Would cut 0640 down to 0600 if the requested mode were left to the umask.
    UmaskGuard mask(0077);
    files::writeNewFile(dir.path(), "fresh.ics", "BEGIN:VCALENDAR", 0640);
    EXPECT_EQ(files::readFile(dir / "fresh.ics"), "BEGIN:VCALENDAR");
    EXPECT_EQ(permissionsOf(dir / "fresh.ics"), 0640u);
    // The name must stay inside the folder, so one that climbs out of it is refused.
    EXPECT_THROW(files::writeNewFile(dir.path(), "../escape.ics", "x"), std::system_error);
}

TEST(Files, ExclusiveLockExcludesOtherProcesses) {
    TemporaryDirectory dir;
    auto lockPath = dir / ".vault.lock";
    {
        FileLock held(lockPath, FileLock::Mode::exclusive);
        // Other users have no access to the lock file.
        EXPECT_EQ(permissionsOf(lockPath) & 0077, 0u);
        // The child returns 1 if it gets the lock, so 0 means that it was refused. While an
        // exclusive lock is held, even a shared one is refused.
        EXPECT_EQ(runInChild([&] { return FileLock::tryLock(lockPath, FileLock::Mode::shared) ? 1 : 0; }), 0);
        EXPECT_EQ(runInChild([&] { return FileLock::tryLock(lockPath, FileLock::Mode::exclusive) ? 1 : 0; }),
                  0);
    }
    // The meaning is turned round here: 0 means that the child got the lock, since the holder
    // above has gone out of scope. A crash or timeout is not 0 and fails in both forms.
    EXPECT_EQ(runInChild([&] { return FileLock::tryLock(lockPath, FileLock::Mode::exclusive) ? 0 : 1; }), 0);
}

TEST(Files, SharedLocksCoexistButBlockWriters) {
    TemporaryDirectory dir;
    auto lockPath = dir / ".vault.lock";
    FileLock reader(lockPath, FileLock::Mode::shared);
    EXPECT_EQ(runInChild([&] { return FileLock::tryLock(lockPath, FileLock::Mode::shared) ? 0 : 1; }), 0);
    EXPECT_EQ(runInChild([&] { return FileLock::tryLock(lockPath, FileLock::Mode::exclusive) ? 1 : 0; }), 0);
}

TEST(Files, BlockedLockIsGrantedWhenTheHolderLetsGo) {
    TemporaryDirectory dir;
    auto lockPath = dir / ".vault.lock";
    // Three signals, one byte each: go tells the child that the parent holds the lock, ready tells
    // the parent that the child has it, and release lets the child end.
    int go[2], ready[2], release[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // Fork before locking: a child that inherited the parent's descriptor would share its lock.
    pid_t pid = ::fork();
    // Each failing step has its own exit status, 2 to 4, and 0 means that the child got through
    // all of them.
    if (pid == 0) {
        ::alarm(20); // never outlive a broken test
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1)
            ::_exit(2);
        FileLock mine(lockPath, FileLock::Mode::exclusive); // waits for the parent
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(3);
        if (::read(release[0], &byte, 1) != 1)
            ::_exit(4);
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    char byte = 'x';
    {
        // Taken before the byte is sent, so the child is sure to find the lock held when it asks.
        FileLock held(lockPath, FileLock::Mode::exclusive);
        EXPECT_EQ(::write(go[1], &byte, 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the child reach flock
    }
    // Waits until the child reports that it has the lock, which became free at the end of the
    // block above. Only then is it certain that the next attempt must fail.
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_FALSE(FileLock::tryLock(lockPath, FileLock::Mode::shared));
    // The child now ends through _exit, and the system drops its lock by closing its descriptors.
    // Waiting for the child first makes sure that the lock is free for the last attempt.
    EXPECT_EQ(::write(release[1], &byte, 1), 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(FileLock::tryLock(lockPath, FileLock::Mode::exclusive));
    for (int fd : {go[0], go[1], ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

TEST(Files, MovedLockStaysHeld) {
    TemporaryDirectory dir;
    auto lockPath = dir / "lock";
    FileLock first(lockPath, FileLock::Mode::exclusive);
    // The object moved from is still in scope but may not let go of the lock, which now belongs to
    // the new one.
    FileLock moved(std::move(first));
    EXPECT_EQ(runInChild([&] { return FileLock::tryLock(lockPath, FileLock::Mode::exclusive) ? 1 : 0; }), 0);
}

TEST(Files, LockOnUnopenableFileThrows) {
    TemporaryDirectory dir;
    // The lock file cannot be created in a missing folder, and that is reported instead of passing
    // for a lock.
    EXPECT_THROW(FileLock(dir / "missing" / "lock", FileLock::Mode::shared), std::system_error);
}
