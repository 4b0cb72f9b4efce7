// The account sheet's connection test: the engine's logins run on the worker pool, never on the
// sheet's thread, and the sheet never holds the engine.
#include "ViewModels/MailViewModel.h"

#include "Sync/MailSyncEngine.h"

namespace tessary {

QCoro::Task<ConnectionTestResult> MailViewModel::testAccountConnection(MailAccount account, QString secret) {
    ConnectionTestResult unavailable;
    unavailable.imapDetail = unavailable.smtpDetail = "同步引擎未初始化";
    if (!m_engine) co_return unavailable;
    // The engine stays alive and unreplaced while the test runs.
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return unavailable;
    auto work = [engine = m_engine, account = std::move(account), secret = secret.toStdString()] {
        return engine->testConnection(account, secret);
    };
    co_return co_await onWorker(work);
}

} // namespace tessary
