// The Model Context Protocol server of the system: one JSON-RPC 2.0 request line in, at most one
// compact response line out, and the fourteen mail tools over the store and an engine of its own.
#pragma once

#include "Models/MailAccount.h"
#include "Models/MailMessage.h"
#include "Models/OutgoingMessage.h"
#include "Platform/Json.h"
#include "Platform/Uuid.h"
#include "Sync/MailSyncEngine.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

class MailStore;
class SecretStore;

class TessaryMCPHandler {
public:
    static constexpr std::string_view protocolVersion = "2024-11-05";
    static constexpr std::string_view serverName = "tessary-mcp";
    // A request line longer than this is answered with the parse error.
    static constexpr std::size_t maximumLineBytes = 16 * 1024 * 1024;

    // The engine is the handler's own, over the same store and secret store; both must outlive it.
    TessaryMCPHandler(MailStore& store, SecretStore& secretStore);
    TessaryMCPHandler(MailStore& store, SecretStore& secretStore, MailSyncEngine::Options engineOptions);
    TessaryMCPHandler(const TessaryMCPHandler&) = delete;
    TessaryMCPHandler& operator=(const TessaryMCPHandler&) = delete;

    // One request line (without its terminator): the response bytes, or nothing for a blank line
    // or a notification. Never throws; calls from several threads are handled one at a time. A
    // tool's text keeps within 8 MiB, so that no client refuses the response: its longest strings
    // are cut inside the JSON, each marked with what it lost, so the text still parses.
    std::optional<std::string> handleLine(std::string_view line);

    // The fourteen tool descriptors of "tools/list", in dispatch order.
    static Json toolSchemas();

private:
    std::string handleRequest(const Json& request, const Json& id);
    static std::string makeSuccessResponse(const Json& id, Json result);
    static std::string makeErrorResponse(const Json& id, int code, std::string_view message);

    // Always an object with "content" and "isError"; a failing tool is reported inside it.
    Json callTool(const std::string& name, const Json& args);
    static Json toolError(std::string_view message);

    Json toolListAccounts();
    Json toolListMessages(const Json& args);
    Json toolSearchMessages(const Json& args);
    Json toolReadMessage(const Json& args);
    Json toolSyncAccounts(const Json& args);
    Json toolSendEmail(const Json& args);
    Json toolMarkMessages(const Json& args);
    Json toolListTemplates();
    Json toolSaveTemplate(const Json& args);
    Json toolDeleteTemplate(const Json& args);
    Json toolSetEmailLabel(const Json& args);
    Json toolSetEmailSnooze(const Json& args);
    Json toolSetEmailNote(const Json& args);
    Json toolListTodoEmails(const Json& args);

    // The engine's full sync and send, as the two networked tools use them.
    SyncAccountOutcome syncAccountForTool(const MailAccount& account);
    void sendMessageForTool(const OutgoingMessage& message, const MailAccount& account);

    static std::optional<Uuid> resolveAccountIdStrict(const std::optional<std::string>& emailOrName,
                                                      const std::vector<MailAccount>& accounts);
    // The list rows; of each private note only its beginning is read.
    Json formatMessageSummaries(const std::vector<MailMessage>& messages, const std::vector<MailAccount>& accounts);

    std::mutex m_mutex;
    MailStore& m_store;
    MailSyncEngine m_engine;
};

} // namespace tessary
