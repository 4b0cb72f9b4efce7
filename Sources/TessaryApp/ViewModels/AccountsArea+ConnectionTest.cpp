// The account sheet's connection test: the engine's logins run on the worker pool, never on the
// sheet's thread, and the sheet never holds the engine.
#include "ViewModels/AccountsArea.h"

#include "ViewModels/AreaContext.h"

#include "Sync/MailSyncEngine.h"

namespace tessary {

QCoro::Task<ConnectionTestResult> AccountsArea::testAccountConnection(MailAccount account, QString secret) {
    ConnectionTestResult unavailable;
    unavailable.imapDetail = unavailable.smtpDetail = "同步引擎未初始化";
    if (!m_context.engine()) co_return unavailable;
    // The engine stays alive and unreplaced while the test runs.
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return unavailable;
    auto work = [engine = m_context.engine(), account = std::move(account), secret = secret.toStdString()] {
        return engine->testConnection(account, secret);
    };
    co_return co_await onWorker(work);
}

} // namespace tessary
