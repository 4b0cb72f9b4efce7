// tessary-mcp: opens the store and vault of the active data directory and answers one JSON-RPC
// request line from standard input with one response line on standard output, until input ends.
#include "MCP/TessaryMCPHandler.h"
#include "Platform/Text.h"
#include "Storage/LocalEncryptedSecretStore.h"
#include "Storage/MailStore.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

// One line without its terminator ("\n" or "\r\n"); std::nullopt at the end of input. A last
// line without a terminator still counts.
std::optional<std::string> readLine(std::FILE* input) {
    char* buffer = nullptr;
    std::size_t capacity = 0;
    ssize_t length = ::getline(&buffer, &capacity, input);
    std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
    if (length < 0)
        return std::nullopt;
    std::string line(buffer, static_cast<std::size_t>(length));
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return tessary::text::sanitizedUtf8(line);
}

} // namespace

int main() {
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

    while (std::optional<std::string> line = readLine(stdin)) {
        std::optional<std::string> response = handler.handleLine(*line);
        if (!response)
            continue;
        response->push_back('\n');
        if (std::fwrite(response->data(), 1, response->size(), stdout) != response->size())
            break;
    }
    return 0;
}
