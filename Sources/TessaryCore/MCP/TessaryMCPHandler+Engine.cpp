// The engine operations behind the networked tools.
#include "MCP/TessaryMCPHandler.h"

#include <stdexcept>

namespace tessary {

// FIXME: until the engine syncs whole accounts, sync_accounts reports this failure per account.
SyncAccountOutcome TessaryMCPHandler::syncAccountForTool(const MailAccount&) {
    throw std::runtime_error("同步引擎暂不支持此操作");
}

void TessaryMCPHandler::sendMessageForTool(const OutgoingMessage& message, const MailAccount& account) {
    m_engine.sendMessage(message, account);
}

} // namespace tessary
