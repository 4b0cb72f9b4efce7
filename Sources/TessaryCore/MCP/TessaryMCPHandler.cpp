// The JSON-RPC line handler, the tool dispatch and what the tools share: the result envelope,
// account resolution and the message summary rows.
#include "MCP/TessaryMCPHandler.h"

#include "Content/SmartContentExtractor.h"
#include "MCP/MCPToolError.h"
#include "Models/TessaryVersion.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"

#include <exception>
#include <unordered_map>

namespace tessary {

TessaryMCPHandler::TessaryMCPHandler(MailStore& store, SecretStore& secretStore)
    : m_store(store), m_engine(store, secretStore) {}

TessaryMCPHandler::TessaryMCPHandler(MailStore& store, SecretStore& secretStore,
                                     MailSyncEngine::Options engineOptions)
    : m_store(store), m_engine(store, secretStore, std::move(engineOptions)) {}

std::optional<std::string> TessaryMCPHandler::handleLine(std::string_view line) {
    std::lock_guard lock(m_mutex);
    try {
        std::string text = text::trimmed(line);
        if (text.empty())
            return std::nullopt;
        std::optional<Json> request = json::parse(text);
        if (!request || !request->is_object())
            return makeErrorResponse(nullptr, -32700, "Parse error");

        auto idMember = request->find("id");
        bool hasId = idMember != request->end();
        Json id = hasId ? *idMember : Json(nullptr);
        auto method = request->find("method");
        if (method == request->end() || !method->is_string()) {
            if (!hasId)
                return std::nullopt;
            return makeErrorResponse(id, -32600, "Invalid Request");
        }
        // A notification: never answered, whatever its method.
        if (!hasId)
            return std::nullopt;
        return handleRequest(*request, id);
    } catch (...) {
        // Serialisation of an id that JSON cannot hold (a number past the double range).
        return std::string();
    }
}

std::string TessaryMCPHandler::handleRequest(const Json& request, const Json& id) {
    const std::string& method = request["method"].get_ref<const std::string&>();
    auto paramsMember = request.find("params");
    Json params = paramsMember != request.end() && paramsMember->is_object() ? *paramsMember : Json::object();

    if (method == "initialize") {
        Json result = {
            {"protocolVersion", protocolVersion},
            {"capabilities", {{"tools", Json::object()}}},
            {"serverInfo", {{"name", serverName}, {"version", TessaryVersion::current}}},
        };
        return makeSuccessResponse(id, std::move(result));
    }
    if (method == "ping")
        return makeSuccessResponse(id, Json::object());
    if (method == "tools/list")
        return makeSuccessResponse(id, {{"tools", toolSchemas()}});
    if (method == "tools/call") {
        auto name = params.find("name");
        if (name == params.end() || !name->is_string())
            return makeErrorResponse(id, -32602, "Missing tool name");
        auto arguments = params.find("arguments");
        Json args = arguments != params.end() && arguments->is_object() ? *arguments : Json::object();
        return makeSuccessResponse(id, callTool(name->get<std::string>(), args));
    }
    return makeErrorResponse(id, -32601, "Method not found: " + method);
}

std::string TessaryMCPHandler::makeSuccessResponse(const Json& id, Json result) {
    Json response = {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
    return json::writeCompact(response);
}

std::string TessaryMCPHandler::makeErrorResponse(const Json& id, int code, std::string_view message) {
    Json response = {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
    return json::writeCompact(response);
}

Json TessaryMCPHandler::callTool(const std::string& name, const Json& args) {
    // Names are tested in the catalogue's order.
    Json value;
    try {
        if (name == "list_accounts")
            value = toolListAccounts();
        else if (name == "list_messages")
            value = toolListMessages(args);
        else if (name == "search_messages")
            value = toolSearchMessages(args);
        else if (name == "read_message")
            value = toolReadMessage(args);
        else if (name == "sync_accounts")
            value = toolSyncAccounts(args);
        else if (name == "send_email")
            value = toolSendEmail(args);
        else if (name == "mark_messages")
            value = toolMarkMessages(args);
        else if (name == "list_templates")
            value = toolListTemplates();
        else if (name == "save_template")
            value = toolSaveTemplate(args);
        else if (name == "delete_template")
            value = toolDeleteTemplate(args);
        else if (name == "set_email_label")
            value = toolSetEmailLabel(args);
        else if (name == "set_email_snooze")
            value = toolSetEmailSnooze(args);
        else if (name == "set_email_note")
            value = toolSetEmailNote(args);
        else if (name == "list_todo_emails")
            value = toolListTodoEmails(args);
        else
            return toolError("Unknown tool: " + name);
    } catch (const std::exception& error) {
        return toolError(error.what());
    } catch (...) {
        return toolError("unknown failure");
    }
    std::string text;
    try {
        text = json::writePretty(value);
    } catch (const std::exception&) {
        text = value.dump();
    }
    return {{"content", Json::array({{{"type", "text"}, {"text", std::move(text)}}})}, {"isError", false}};
}

Json TessaryMCPHandler::toolError(std::string_view message) {
    return {{"content", Json::array({{{"type", "text"}, {"text", "Error: " + std::string(message)}}})},
            {"isError", true}};
}

std::optional<Uuid> TessaryMCPHandler::resolveAccountIdStrict(const std::optional<std::string>& emailOrName,
                                                               const std::vector<MailAccount>& accounts) {
    if (!emailOrName)
        return std::nullopt;
    std::string wanted = text::trimmed(*emailOrName);
    if (wanted.empty())
        return std::nullopt;
    for (const MailAccount& account : accounts) {
        if (text::caseInsensitiveEquals(account.emailAddress, wanted) ||
            text::localizedCaseInsensitiveContains(account.displayName, wanted) ||
            text::caseInsensitiveEquals(account.id.string(), wanted))
            return account.id;
    }
    std::vector<std::string> addresses;
    for (const MailAccount& account : accounts)
        addresses.push_back(account.emailAddress);
    throw MCPToolError(MCPToolError::Kind::accountNotFound, wanted, text::joined(addresses, ", "));
}

Json TessaryMCPHandler::formatMessageSummaries(const std::vector<MailMessage>& messages,
                                               const std::vector<MailAccount>& accounts) {
    std::unordered_map<Uuid, const MailAccount*> accountsById;
    for (const MailAccount& account : accounts)
        accountsById.emplace(account.id, &account);
    Json rows = Json::array();
    for (const MailMessage& message : messages) {
        auto found = accountsById.find(message.accountId);
        const MailAccount* account = found == accountsById.end() ? nullptr : found->second;
        Json highlights = Json::array();
        for (const SmartHighlight& highlight : SmartContentExtractor::extract(message.subject, message.snippet))
            highlights.push_back({{"kind", rawValue(highlight.kind)}, {"value", highlight.copyValue}});
        rows.push_back({
            {"id", message.id},
            {"account_email", account ? account->emailAddress : ""},
            {"account_name", account ? account->displayName : ""},
            {"folder_role", rawValue(message.folderRole)},
            {"subject", message.subject},
            {"from", message.from.formattedRFC5322()},
            {"date", message.date.iso8601()},
            {"snippet", message.snippet},
            {"is_read", message.isRead},
            {"is_starred", message.isStarred},
            {"has_attachments", message.hasAttachments},
            {"color_label", message.colorLabel ? std::string(rawValue(*message.colorLabel)) : ""},
            {"snooze_until", message.snoozeUntil ? message.snoozeUntil->iso8601() : ""},
            {"private_note", message.privateNote.value_or("")},
            {"smart_highlights", std::move(highlights)},
        });
    }
    return rows;
}

} // namespace tessary
