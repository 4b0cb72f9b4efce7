// tessary-mcp as a child process of a test: its standard input, output and error on pipes, one
// request line written and one response line read at a time.
#pragma once

#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tessary::testing {

inline const std::string mcpProgram = TESSARY_MCP_PROGRAM;

// The environment of this process with the given variables set (or replaced).
inline std::vector<std::string> environmentWith(const std::map<std::string, std::string>& variables) {
    // Inherited entries whose name is in variables are dropped before the new ones are added, so
    // no given name appears twice. With A=1 and B=3 inherited, setting A to 2 gives B=3, A=2.
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        if (!variables.count(name))
            result.push_back(text);
    }
    for (const auto& [name, value] : variables)
        result.push_back(name + "=" + value);
    return result;
}

class MCPProcess {
public:
    // The first argument has to be a path to the program, since posix_spawn doesn't search PATH.
    MCPProcess(std::vector<std::string> arguments, std::vector<std::string> environment) {
        int in[2], out[2], err[2];
        // Close-on-exec keeps the original descriptors out of the child, while the copies made by
        // dup2 stay open there. Otherwise the child would hold a write end of its own input and
        // never see it end.
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<char*> argv = nullTerminated(arguments);
        std::vector<char*> envp = nullTerminated(environment);
        // posix_spawn returns an error number, kept until the file actions and the child's pipe
        // ends have been released. The parent must close those ends, or its reads would never
        // reach the end of the output.
        int failed = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        m_stdin = in[1];
        m_stdout = out[0];
        m_stderr = err[0];
        if (failed)
            throw std::runtime_error("cannot start " + arguments.front());
    }
    ~MCPProcess() {
        // Input is closed before the wait, since a child that reads until the end of its input
        // exits only then.
        closeInput();
        if (m_pid > 0)
            waitForExit(m_pid, std::chrono::seconds(10));
        ::close(m_stdout);
        ::close(m_stderr);
    }
    // A copy would close the same descriptors and wait for the same child a second time.
    MCPProcess(const MCPProcess&) = delete;
    MCPProcess& operator=(const MCPProcess&) = delete;

    // tessary-mcp over the data directory.
    static std::unique_ptr<MCPProcess> start(const std::filesystem::path& dataDirectory,
                                             std::map<std::string, std::string> extra = {}) {
        // Replaces an entry of this name in extra, so dataDirectory takes precedence.
        extra["TESSARY_STORAGE_DIR"] = dataDirectory.string();
        return std::make_unique<MCPProcess>(std::vector<std::string>{mcpProgram}, environmentWith(extra));
    }

    pid_t pid() const { return m_pid; }

    // The most resident memory the process has had so far (VmHWM), in bytes.
    std::size_t peakResidentBytes() const {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        // The kernel gives the value in kB: for "VmHWM:   2048 kB", substr(6) drops the label,
        // stoull skips the blanks and stops after 2048, and the result is 2,097,152 bytes.
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                return static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;
        // Reached when the line is missing, for instance once the process has exited.
        return 0;
    }

    void write(const std::string& bytes) {
        std::size_t offset = 0;
        // A pipe may take only part of the bytes at a time, so the rest is offered again from
        // offset.
        while (offset < bytes.size()) {
            ssize_t count = ::write(m_stdin, bytes.data() + offset, bytes.size() - offset);
            if (count <= 0)
                throw std::runtime_error("cannot write to tessary-mcp");
            offset += static_cast<std::size_t>(count);
        }
    }
    void closeInput() {
        if (m_stdin >= 0)
            ::close(m_stdin);
        // Makes a second call harmless: finish() closes the input, and the destructor calls this
        // again.
        m_stdin = -1;
    }

    // One line of standard output without its line feed; std::nullopt at its end.
    std::optional<std::string> readLine(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        // One deadline for the whole line, however many reads it takes.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            // The buffer is searched before polling, because one read may have brought several
            // lines and the child may send nothing more.
            auto newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd poller{.fd = m_stdout, .events = POLLIN};
            if (left.count() <= 0 || ::poll(&poller, 1, static_cast<int>(left.count())) <= 0)
                throw std::runtime_error("no answer from tessary-mcp in time");
            char chunk[65536];
            ssize_t count = ::read(m_stdout, chunk, sizeof chunk);
            if (count <= 0) {
                // At the end of output a last line without a line feed is still returned; the next
                // call then gives std::nullopt.
                if (m_buffer.empty())
                    return std::nullopt;
                return std::exchange(m_buffer, {});
            }
            m_buffer.append(chunk, static_cast<std::size_t>(count));
        }
    }

    // The line must not contain a line feed itself: the child would see two requests, and the
    // answers would no longer match.
    std::string request(const std::string& line) {
        write(line + "\n");
        std::optional<std::string> response = readLine();
        if (!response)
            throw std::runtime_error("tessary-mcp ended without an answer");
        return *response;
    }

    // Everything left on standard output and error after the end of input, and the exit status.
    struct Ending {
        std::string output;
        std::string errors;
        int status = -1;
    };
    Ending finish() {
        closeInput();
        Ending ending;
        // Output that readLine had read but not returned comes first, so nothing is lost or out of
        // order.
        ending.output = std::exchange(m_buffer, {});
        drain(m_stdout, ending.output);
        drain(m_stderr, ending.errors);
        ending.status = waitForExit(m_pid, std::chrono::seconds(30));
        // Tells the destructor that the child has already been waited for.
        m_pid = -1;
        return ending;
    }

private:
    static void drain(int fd, std::string& into) {
        char chunk[65536];
        ssize_t count;
        while ((count = ::read(fd, chunk, sizeof chunk)) > 0)
            into.append(chunk, static_cast<std::size_t>(count));
    }

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    std::string m_buffer;
};

} // namespace tessary::testing
