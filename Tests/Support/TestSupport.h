// Small helpers shared by the test suites: temporary folders, environment overrides, second
// processes and the values the test rigs publish (ports, CA files) in <rig dir>/<rig>/<rig>.env.
#pragma once

#include "ScopedEnvironment.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Text.h"

extern char** environ;

namespace tessary::testing {

// A fresh folder removed with everything in it when the object goes away.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const std::string& prefix = "tessary-test") {
        std::random_device device;
        auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = base / (prefix + "-" + std::to_string(device()));
            if (std::filesystem::create_directory(candidate)) {
                m_path = candidate;
                return;
            }
        }
        throw std::runtime_error("cannot create a temporary directory");
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The E that `operation` throws, or nullopt when it returns; other exceptions pass through.
template <typename E, typename F> std::optional<E> thrownError(F&& operation) {
    try {
        operation();
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

// The text with every LF written as CR LF: message text typed with "\n" as it goes over the wire.
inline std::string withCRLF(std::string_view text) { return text::replacingAll(text, "\n", "\r\n"); }

// Each string's characters, then a null pointer: the argv or envp of exec and posix_spawn. The
// strings must outlive the result.
inline std::vector<char*> nullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts this test program once more with `variable` ("NAME=value") added to its environment,
// so that the copy does a second process's part instead of running the tests; -1 when it
// cannot start.
inline pid_t startThisProgram(std::string variable) {
    std::vector<char*> env;
    for (char** entry = environ; *entry; ++entry)
        env.push_back(*entry);
    env.push_back(variable.data());
    env.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0)
        return -1;
    return pid;
}

// The exit status of a child, or -1 after killing it when it runs past the deadline.
inline int waitForExit(pid_t pid, std::chrono::seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// Runs `arguments[0]` (a path) with the rest as its arguments, no shell, standard input from the
// null device, and returns its exit status (-1 when it cannot start or does not exit normally).
inline int runProgram(std::vector<std::string> arguments) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    auto argv = nullTerminated(arguments);
    pid_t pid = 0;
    const int started = ::posix_spawn(&pid, arguments.front().c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A value a rig wrote with `KEY=value` into $TESSARY_RIG_DIR/<rig>/<rig>.env; nullopt when the rig
// did not run or has no such key.
inline std::optional<std::string> rigValue(const std::string& rig, const std::string& key) {
    const char* dir = std::getenv("TESSARY_RIG_DIR");
    std::filesystem::path base = dir ? dir : TESSARY_RIG_DIR;
    std::ifstream in(base / rig / (rig + ".env"));
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos && line.compare(0, eq, key) == 0 && eq == key.size())
            return line.substr(eq + 1);
    }
    return std::nullopt;
}

// The value, or a thrown error naming what is missing (integration tests need their rig).
inline std::string requireRigValue(const std::string& rig, const std::string& key) {
    if (auto value = rigValue(rig, key))
        return *value;
    throw std::runtime_error("test rig '" + rig + "' did not publish " + key);
}

} // namespace tessary::testing
