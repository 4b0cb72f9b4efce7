// The engine operations behind the networked tools.
#include "MCP/TessaryMCPHandler.h"

namespace tessary {

namespace {

// Per folder and sync: enough for a client's "what is new" without a long first sync.
constexpr std::int64_t syncMessagesPerFolder = 500;

} // namespace

SyncAccountOutcome TessaryMCPHandler::syncAccountForTool(const MailAccount& account) {
    return m_engine.syncAccount(account, syncMessagesPerFolder);
}

void TessaryMCPHandler::sendMessageForTool(const OutgoingMessage& message, const MailAccount& account) {
    m_engine.sendMessage(message, account);
}

} // namespace tessary
