// Headless Chromium as the browser of a sign-in: a fresh profile and a fresh NSS database that
// trusts the test CA; it loads one URL, follows the redirects and dumps the page it ends on.
#pragma once

#include "TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace tessary::testing {

// Runs a program with its output discarded; its exit status, or -1.
inline int runQuietly(std::vector<std::string> arguments, const std::vector<std::string>& environment = {}) {
    const auto argv = nullTerminated(arguments);
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry)
        env.emplace_back(*entry);
    // Extra entries are appended to a copy of the inherited environment; this process's own stays
    // as it was.
    env.insert(env.end(), environment.begin(), environment.end());
    const auto envp = nullTerminated(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child only, so the test's own stdout and stderr are untouched.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself instead of setting errno, so anything but zero
    // is a failure to start.
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and also gives -1, so a result of 0 means
    // that it ran and exited successfully.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Used in the order ready(), open(), finish(). m_pid links them: open() sets it, and finish()
// reaps that process and clears it, so the destructor's own finish() then has nothing to do.
class HeadlessChromium {
public:
    explicit HeadlessChromium(const std::string& caFile) : m_home("tessary-chromium") {
        // Chromium on Linux reads its user certificates from .pki/nssdb below HOME, and open()
        // sets HOME to this same directory.
        const std::string nss = (m_home.path() / ".pki" / "nssdb").string();
        std::filesystem::create_directories(nss);
        // The database must exist before a certificate can be added, and && skips the second step
        // if the first fails. The trust string has three fields, for TLS, email and code signing;
        // "C,," trusts the CA for TLS servers only.
        m_ready = runQuietly({"certutil", "-d", "sql:" + nss, "-N", "--empty-password"}) == 0 &&
                  runQuietly({"certutil", "-d", "sql:" + nss, "-A", "-t", "C,,", "-n", "Tessary Test CA", "-i", caFile}) == 0;
    }
    // With a zero limit a browser that is still running is killed at once. This happens before
    // m_home is destroyed, so the browser no longer uses the folder when it goes.
    ~HeadlessChromium() { finish(std::chrono::seconds(0)); }
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    bool ready() const { return m_ready; }

    void open(const std::string& url) {
        std::vector<std::string> arguments{"chromium",
                                           "--headless",
                                           "--disable-gpu",
                                           "--no-first-run",
                                           "--disable-background-networking",
                                           "--user-data-dir=" + (m_home.path() / "profile").string(),
                                           "--dump-dom"};
        // Chromium refuses to start as root with its sandbox on, which is the usual case in a
        // container.
        if (::geteuid() == 0)
            arguments.push_back("--no-sandbox");
        arguments.push_back(url);
        const auto argv = nullTerminated(arguments);
        // A fixed environment instead of the inherited one, so the user's own HOME and settings
        // stay out of the run.
        std::vector<std::string> env{"HOME=" + m_home.path().string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
        const auto envp = nullTerminated(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string dom = (m_home.path() / "dom.html").string();
        // --dump-dom prints the final page to stdout, which goes to this file for finish() to
        // read. O_TRUNC clears what an earlier open() left.
        posix_spawn_file_actions_addopen(&actions, 1, dom.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Its own process group, so the browser's helper processes end with it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Zero makes the child's own pid its group id, which is what lets finish() signal the
        // whole group through -m_pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        // On failure the pid's value is not to be relied on. Zero marks that nothing is running,
        // and finish() then returns an empty string.
        if (posix_spawnp(&m_pid, "chromium", &actions, &attributes, argv.data(), envp.data()) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }

    // Waits for the browser to exit on its own (it does after dumping the page), then ends it.
    std::string finish(std::chrono::seconds limit) {
        if (m_pid <= 0)
            return {};
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        // waitpid with WNOHANG gives 0 while the browser runs. Its pid, once reaped, or -1 on an
        // error ends the loop.
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(-m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Once reaped, the pid may be given to another process, so it is forgotten here and a
        // second finish() signals nothing.
        m_pid = 0;
        // Read only after the browser has ended, so nothing is still being written. After a kill
        // this holds whatever had been dumped by then, possibly nothing.
        std::ifstream in(m_home.path() / "dom.html");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    TemporaryDirectory m_home;
    bool m_ready = false;
    pid_t m_pid = 0;
};

} // namespace tessary::testing
