// The engine operations behind the networked tools.
#include "MCP/TessaryMCPHandler.h"

#include <stdexcept>

namespace tessary {

namespace {

// FIXME: until the engine syncs accounts and sends mail, both tools report this failure.
[[noreturn]] void engineCannotYet() { throw std::runtime_error("同步引擎暂不支持此操作"); }

} // namespace

SyncAccountOutcome TessaryMCPHandler::syncAccountForTool(const MailAccount&) { engineCannotYet(); }

void TessaryMCPHandler::sendMessageForTool(const OutgoingMessage&, const MailAccount&) { engineCannotYet(); }

} // namespace tessary
