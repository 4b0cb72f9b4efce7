// Sync orchestration: one sync per account at a time, new-mail banners and the reload after it.
#include "ViewModels/SyncArea.h"

#include "Localization/L10n.h"
#include "Protocols/IMAPError.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/PreferencesArea.h"

#include <QPointer>

#include <exception>

namespace tessary {

namespace {

constexpr std::int64_t fullSyncMessagesPerFolder = 500;
constexpr std::int64_t fastInboxSyncMessages = 500;
constexpr std::int64_t onDemandFolderSyncMessages = 35;

QString utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The server said the mailbox is not ready yet; it clears by itself.
bool isServerBusy(const TessaryError& error) {
    const auto* refusal = dynamic_cast<const IMAPError*>(&error);
    return refusal && refusal->kind() == IMAPError::Kind::serverBusy;
}

// Not one of the library's failures (out of memory, say): the sync still ends and reports.
QString unexpectedFailureText(const std::exception& error) { return QString::fromUtf8(error.what()); }

QString newMailBanner(const QString& name, std::size_t newCount) {
    return L10n::shared().t(QStringLiteral("「%1」收到 %2 封新邮件"), name, newCount);
}

QString serverBusyBanner(const QString& name) {
    return L10n::shared().t(QStringLiteral("%1 微软服务器正忙，稍后将自动重试"), name);
}

QString accountSyncFailureBanner(const QString& name, const QString& description) {
    return L10n::shared().t(QStringLiteral("%1 同步失败：%2"), name, description);
}

QString folderSyncFailureBanner(const QString& folderName, const QString& description) {
    return L10n::shared().t(QStringLiteral("同步文件夹「%1」失败：%2"), folderName, description);
}

} // namespace

SyncArea::SyncArea(AreaContext& context, AccountsArea& accounts, PreferencesArea& preferences)
    : m_context(context), m_accounts(accounts), m_preferences(preferences) {}

SyncArea::~SyncArea() { cancelTask(m_autoSyncTask); }

bool SyncArea::beginAccountSync(const Uuid& accountId) {
    if (m_accounts.syncingAccountIds().contains(accountId)) return false;
    auto syncing = m_accounts.syncingAccountIds();
    syncing.insert(accountId);
    m_accounts.setSyncingAccountIds(std::move(syncing));
    return true;
}

void SyncArea::endAccountSync(const Uuid& accountId) {
    auto syncing = m_accounts.syncingAccountIds();
    syncing.erase(accountId);
    m_accounts.setSyncingAccountIds(std::move(syncing));
}

void SyncArea::announceNewMail(const MailAccount& account, const std::vector<MailMessage>& messages) {
    if (messages.empty()) return;
    const QString name = utf8(account.displayName);
    if (m_preferences.enableNewMailNotifications()) m_context.desktop().notifications->notifyNewMail(messages, name);
    m_context.showBanner(newMailBanner(name, messages.size()));
}

QCoro::Task<> SyncArea::syncAccountsTogether(std::vector<MailAccount> accounts, bool silent) {
    QPointer<SyncArea> self(this);
    // The tasks start at once and run side by side; the engine interleaves their network work.
    std::vector<QCoro::Task<>> running;
    running.reserve(accounts.size());
    for (MailAccount& account : accounts) running.push_back(syncAccount(std::move(account), silent, false));
    for (QCoro::Task<>& task : running) {
        co_await task;
        if (!self) co_return;
    }
    co_await m_context.reloadAll(false);
}

QCoro::Task<> SyncArea::syncAllAccounts(bool silent) {
    if (m_accounts.accounts().empty()) co_return;
    std::vector<MailAccount> taking;
    for (const MailAccount& account : m_accounts.accounts()) {
        // The engine only stamps a demo account's sync time; background syncs leave them out.
        if (account.isEnabled && !(silent && account.isDemo)) taking.push_back(account);
    }
    co_await syncAccountsTogether(std::move(taking), silent);
}

QCoro::Task<> SyncArea::syncAccount(MailAccount account, bool silent, bool reloadAfterSync) {
    QPointer<SyncArea> self(this);
    if (!m_context.engine()) co_return;
    // Held until the reload and banners are done, so a store being closed waits for this sync.
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    if (!beginAccountSync(account.id)) co_return;

    std::optional<SyncAccountOutcome> outcome;
    QString failure;
    bool serverBusy = false;
    try {
        auto work = [engine = m_context.engine(), account] { return engine->syncAccount(account, fullSyncMessagesPerFolder); };
        outcome = co_await onWorker(work);
    } catch (const TessaryError& error) {
        failure = failureText(error);
        serverBusy = isServerBusy(error);
    } catch (const std::exception& error) {
        // Last resort: the account must leave the syncing state whatever ended its sync.
        failure = unexpectedFailureText(error);
    }
    if (!self) co_return;

    if (outcome) {
        m_consecutiveOutlookBusyFailures[account.id] = 0;
        if (reloadAfterSync || !outcome->newUnreadInboxMessages.empty()) {
            co_await m_context.reloadAll(false);
            if (!self) co_return;
        }
        announceNewMail(account, outcome->newUnreadInboxMessages);
    } else {
        if (reloadAfterSync) {
            co_await m_context.reloadAll(false);
            if (!self) co_return;
        }
        const QString name = utf8(account.displayName);
        if (serverBusy) {
            const std::int64_t failures = ++m_consecutiveOutlookBusyFailures[account.id];
            if (!silent) {
                if (reloadAfterSync || failures >= 2) {
                    m_context.showBanner(accountSyncFailureBanner(name, failure), true);
                } else {
                    m_context.showBanner(serverBusyBanner(name));
                }
            }
        } else if (!silent) {
            m_context.showBanner(accountSyncFailureBanner(name, failure), true);
        }
    }
    endAccountSync(account.id);
}

QCoro::Task<> SyncArea::syncInboxFast(MailAccount account, bool silent) {
    QPointer<SyncArea> self(this);
    if (!m_context.engine()) co_return;
    // Held until the reload and banners are done, so a store being closed waits for this sync.
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    if (!beginAccountSync(account.id)) co_return;

    std::optional<SyncAccountOutcome> outcome;
    QString failure;
    try {
        auto work = [engine = m_context.engine(), account] { return engine->syncInboxFast(account, fastInboxSyncMessages); };
        outcome = co_await onWorker(work);
    } catch (const TessaryError& error) {
        failure = failureText(error);
    } catch (const std::exception& error) {
        // Last resort: the account must leave the syncing state whatever ended its sync.
        failure = unexpectedFailureText(error);
    }
    if (!self) co_return;

    if (outcome) {
        m_consecutiveOutlookBusyFailures[account.id] = 0;
        co_await m_context.reloadAll(false);
        if (!self) co_return;
        announceNewMail(account, outcome->newUnreadInboxMessages);
    } else if (!silent) {
        m_context.showBanner(accountSyncFailureBanner(utf8(account.displayName), failure), true);
    }
    endAccountSync(account.id);
}

QCoro::Task<> SyncArea::syncFolderOnDemand(std::string folderId) {
    QPointer<SyncArea> self(this);
    if (!m_context.engine()) co_return;
    const std::optional<MailFolder> target = m_accounts.folder(folderId);
    if (!target) co_return;
    const std::optional<MailAccount> owner = m_accounts.account(target->accountId);
    // A folder of a disabled account may still be synced when the user opens it.
    if (!owner || owner->isDemo) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    if (!beginAccountSync(owner->id)) co_return;

    std::optional<std::int64_t> fetched;
    QString failure;
    try {
        auto work = [engine = m_context.engine(), folder = *target, account = *owner] {
            return engine->syncFolder(folder, account, onDemandFolderSyncMessages);
        };
        fetched = co_await onWorker(work);
    } catch (const TessaryError& error) {
        failure = failureText(error);
    } catch (const std::exception& error) {
        // Last resort: the account must leave the syncing state whatever ended its sync.
        failure = unexpectedFailureText(error);
    }
    if (!self) co_return;

    if (fetched) {
        if (*fetched > 0) {
            co_await m_context.reloadAll(true);
            if (!self) co_return;
        }
    } else {
        m_context.showBanner(folderSyncFailureBanner(shownFolderName(*target), failure), true);
    }
    endAccountSync(owner->id);
}

} // namespace tessary
