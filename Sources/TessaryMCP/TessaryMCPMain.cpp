// tessary-mcp: opens the store and vault of the active data directory and answers one JSON-RPC
// request line from standard input with one response line on standard output, until input ends.
// --help and --version are answered without opening anything.
#include "MCP/TessaryMCPHandler.h"
#include "Models/TessaryVersion.h"
#include "Platform/Text.h"
#include "Storage/LocalEncryptedSecretStore.h"
#include "Storage/MailStore.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

// Lines of standard input, read in blocks so that a line past the handler's limit is read and
// dropped as it comes instead of being held whole.
class LineReader {
public:
    explicit LineReader(int fd) : m_fd(fd) {}

    // One line without its terminator ("\n" or "\r\n"); std::nullopt at the end of input. A last
    // line without a terminator still counts. Of a line longer than `limit` only the first
    // limit + 1 bytes are kept, which is enough to tell that it is too long.
    std::optional<std::string> next(std::size_t limit) {
        std::string line;
        std::size_t length = 0;
        bool readAny = false;
        while (true) {
            if (m_start == m_end && !fill())
                break;
            readAny = true;
            const char* begin = m_buffer + m_start;
            std::size_t available = m_end - m_start;
            const char* newline = static_cast<const char*>(std::memchr(begin, '\n', available));
            std::size_t taken = newline ? static_cast<std::size_t>(newline - begin) : available;
            if (line.size() <= limit)
                line.append(begin, std::min(taken, limit + 1 - line.size()));
            length += taken;
            m_start += taken;
            if (newline) {
                ++m_start;
                break;
            }
        }
        if (!readAny)
            return std::nullopt;
        if (length == line.size() && !line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

private:
    bool fill() {
        while (true) {
            ssize_t count = ::read(m_fd, m_buffer, sizeof m_buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            m_start = 0;
            m_end = static_cast<std::size_t>(count);
            return true;
        }
    }

    int m_fd;
    char m_buffer[1 << 16];
    std::size_t m_start = 0;
    std::size_t m_end = 0;
};

constexpr const char* helpText =
    "Usage: tessary-mcp\n"
    "\n"
    "The MCP server of Tessary, started by an AI client: one JSON-RPC request per line on standard\n"
    "input, one response per line on standard output, until input ends. It opens the data folder that\n"
    "TESSARY_STORAGE_DIR names, else the one Tessary uses.\n"
    "\n"
    "  --help\n"
    "      Show this help and exit\n"
    "  --version\n"
    "      Show the version and exit\n";

} // namespace

int main(int argc, char** argv) {
    // Asked from a terminal: answered before the store is opened (or created) and without reading
    // standard input. Any other argument is ignored, as ever.
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--help") == 0) {
            std::fputs(helpText, stdout);
            return 0;
        }
    }
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--version") == 0) {
            std::printf("tessary-mcp %.*s\n", int(tessary::TessaryVersion::current.size()),
                        tessary::TessaryVersion::current.data());
            return 0;
        }
    }

    // Every response leaves at once: the client waits for it before it sends the next request.
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    std::unique_ptr<tessary::MailStore> store;
    try {
        store = std::make_unique<tessary::MailStore>();
    } catch (const std::exception& error) {
        std::string message = std::string("tessary-mcp startup error: ") + error.what() + "\n";
        std::fwrite(message.data(), 1, message.size(), stderr);
        return 1;
    }
    // The legacy Keychain is never read from here; the vault files are opened on first use.
    tessary::LocalEncryptedSecretStore vault(std::nullopt, false);
    tessary::TessaryMCPHandler handler(*store, vault);

    LineReader input(STDIN_FILENO);
    constexpr std::size_t limit = tessary::TessaryMCPHandler::maximumLineBytes;
    while (std::optional<std::string> line = input.next(limit)) {
        // Invalid UTF-8 becomes U+FFFD; a line past the limit goes as it is, to be refused.
        std::optional<std::string> response =
            handler.handleLine(line->size() > limit ? *line : tessary::text::sanitizedUtf8(*line));
        if (!response)
            continue;
        response->push_back('\n');
        if (std::fwrite(response->data(), 1, response->size(), stdout) != response->size())
            break;
    }
    return 0;
}
