// The read-only tools: accounts, message lists, search and the to-do list, all from the store.
#include "MCP/TessaryMCPHandler.h"

#include "MCP/MCPArguments.h"
#include "MCP/MCPToolError.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"

#include <algorithm>

namespace tessary {

namespace {

// Answers the listing tools by reading rows from the store and shaping them as JSON, without
// asking the engine for anything. The three message tools share one path: read the arguments, cap
// the row count through clampedLimit, resolve the account text to an id, query the store and hand
// the rows to formatMessageSummaries. The account list is fetched first because it serves twice,
// for that resolution and for the account names in the rows. Bad input is thrown as an exception,
// which callTool turns into an error result.
int clampedLimit(const Json& args, std::int64_t defaultLimit) {
    std::int64_t limit = mcp::integerArgument(args, "limit").value_or(defaultLimit);
    // Clamps before narrowing to int: 0 and -5 become 1, 500 becomes 100, and 4294967297 becomes
    // 100 where a plain cast would wrap it to 1.
    return static_cast<int>(std::clamp<std::int64_t>(limit, 1, 100));
}

} // namespace

Json TessaryMCPHandler::toolListAccounts() {
    std::vector<MailAccount> accounts = m_store.fetchAccounts();
    std::vector<MailFolder> folders = m_store.fetchFolders();
    Json rows = Json::array();
    for (const MailAccount& account : accounts) {
        std::int64_t folderCount = 0;
        // Optional, so that an inbox with 0 unread still counts as found. With two inbox folders
        // holding 0 and 5, the first one wins and the row says 0.
        std::optional<std::int64_t> inboxUnread;
        for (const MailFolder& folder : folders) {
            if (folder.accountId != account.id)
                continue;
            ++folderCount;
            if (!inboxUnread && folder.role == FolderRole::inbox)
                inboxUnread = folder.unreadCount;
        }
        rows.push_back({
            {"id", account.id.string()},
            {"display_name", account.displayName},
            {"email_address", account.emailAddress},
            {"provider_id", account.providerId},
            {"auth_method", account.authMethod == AuthMethod::oauth2 ? "oauth2" : "password"},
            {"is_enabled", account.isEnabled},
            {"is_demo", account.isDemo},
            {"inbox_unread", inboxUnread.value_or(0)},
            {"folder_count", folderCount},
            {"last_sync", account.lastSyncDate ? Json(account.lastSyncDate->iso8601()) : Json(nullptr)},
            {"last_error", account.lastError ? Json(*account.lastError) : Json(nullptr)},
        });
    }
    return rows;
}

Json TessaryMCPHandler::toolListMessages(const Json& args) {
    std::optional<std::string> accountText = mcp::textArgument(args, "account_email");
    std::string roleText = mcp::textArgument(args, "folder_role").value_or("inbox");
    bool unreadOnly = mcp::boolArgument(args, "unread_only").value_or(false);
    bool starredOnly = mcp::boolArgument(args, "starred_only").value_or(false);
    int limit = clampedLimit(args, 20);

    std::vector<MailAccount> accounts = m_store.fetchAccounts();
    // A missing or blank account text gives no id and so no account filter; a text that matches
    // nothing throws. This runs before the role check, so when both are wrong the client hears
    // about the account.
    std::optional<Uuid> accountId = resolveAccountIdStrict(accountText, accounts);
    std::optional<FolderRole> role;
    // "all" is no FolderRole value: it leaves `role` empty, which means no role filter.
    if (roleText != "all") {
        role = fromRawValue<FolderRole>(roleText);
        if (!role)
            throw MCPToolError(MCPToolError::Kind::invalidFolderRole, roleText);
    }
    std::vector<MailMessage> messages = m_store.fetchMessages(MailStore::MessageQuery{
        .folderRole = role,
        .accountId = accountId,
        .unreadOnly = unreadOnly,
        .starredOnly = starredOnly,
        .limit = limit,
        .includePrivateNotes = false,
    });
    return formatMessageSummaries(messages, accounts);
}

Json TessaryMCPHandler::toolSearchMessages(const Json& args) {
    std::optional<std::string> query = mcp::textArgument(args, "query");
    // The trimmed text serves only for this test; the store receives the query as given, outer
    // spaces included.
    if (!query || text::trimmed(*query).empty())
        throw MCPToolError(MCPToolError::Kind::emptyQuery);
    std::optional<std::string> accountText = mcp::textArgument(args, "account_email");
    int limit = clampedLimit(args, 20);

    std::vector<MailAccount> accounts = m_store.fetchAccounts();
    std::optional<Uuid> accountId = resolveAccountIdStrict(accountText, accounts);
    std::vector<MailMessage> messages = m_store.fetchMessages(MailStore::MessageQuery{
        .accountId = accountId,
        .searchQuery = *query,
        .limit = limit,
        .includePrivateNotes = false,
    });
    return formatMessageSummaries(messages, accounts);
}

// Has a default of 30 rows, unlike the 20 of the other two, under the same ceiling of 100.
Json TessaryMCPHandler::toolListTodoEmails(const Json& args) {
    std::vector<MailAccount> accounts = m_store.fetchAccounts();
    std::optional<Uuid> accountId = resolveAccountIdStrict(mcp::textArgument(args, "account_email"), accounts);
    int limit = clampedLimit(args, 30);
    return formatMessageSummaries(m_store.fetchTodoAndLabeledMessages(accountId, limit, false), accounts);
}

} // namespace tessary
