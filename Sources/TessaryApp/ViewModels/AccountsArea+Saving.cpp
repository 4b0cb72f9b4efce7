// Accounts: saving with the first sync, removal with its secret and the demo workspace.
#include "ViewModels/AccountsArea.h"

#include "Demo/DemoDataSeeder.h"
#include "Localization/L10n.h"
#include "Storage/MailStore.h"
#include "Storage/SecretStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/UserCall.h"

#include <QPointer>

namespace tessary {

namespace {

QString displayName(const MailAccount& account) { return QString::fromStdString(account.displayName); }

} // namespace

QCoro::Task<bool> AccountsArea::saveAccount(MailAccount account, std::optional<QString> password) {
    if (!m_context.store()) co_return false;
    QPointer<AccountsArea> self(this);
    const auto store = m_context.store();
    {
        auto storeWork = m_context.beginStoreWork();
        if (!storeWork) co_return false;
        // An empty secret means "keep the stored one", never "store an empty one".
        std::optional<std::string> secret;
        if (password && !password->isEmpty()) secret = password->toStdString();

        // The row and its secret are one: a vault that refuses the secret puts the row back as it
        // was (a new account's row goes again), so no account is left without its password.
        auto write = [store, secrets = m_context.secretStore(), engine = m_context.engine(), account, secret] {
            store->runExclusive([&] {
                std::optional<MailAccount> before;
                if (secret) {
                    for (MailAccount& stored : store->fetchAccounts())
                        if (stored.id == account.id) before = std::move(stored);
                }
                store->upsertAccount(account);
                if (!secret) return;
                try {
                    secrets->savePassword(*secret, account.id);
                } catch (...) {
                    if (before)
                        store->upsertAccount(*before);
                    else
                        store->deleteAccount(account.id);
                    throw;
                }
            });
            // The connection older mail kept signed in as the account was goes with the change.
            if (engine) engine->closeOlderMailConnection(account.id);
        };
        std::optional<QString> failure;
        try {
            co_await onWorker(write);
        } catch (const TessaryError& error) {
            failure = failureText(error);
        } catch (const std::exception& error) {
            // The vault's file and cipher calls fail with the standard library's errors.
            failure = QString::fromUtf8(error.what());
        }
        if (!self || m_context.store() != store) co_return false;
        if (failure) {
            m_context.showBanner(L10n::shared().t(QStringLiteral("保存账号失败：%1"), *failure), true);
            co_return false;
        }

        co_await m_context.reloadAll(true);
        if (!self || m_context.store() != store) co_return false;
    }
    m_context.restartIMAPIdleWatchers();
    m_context.showBanner(L10n::shared().t(QStringLiteral("已保存邮箱账号「%1」"), displayName(account)));
    // Not awaited: the first sync of a large mailbox takes minutes.
    m_context.followUpSavedAccount(std::move(account));
    co_return true;
}

QCoro::Task<> AccountsArea::deleteAccount(MailAccount account) {
    if (!m_context.store()) co_return;
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<AccountsArea> self(this);
    const auto store = m_context.store();

    auto remove = [store, engine = m_context.engine(), secrets = m_context.secretStore(), id = account.id] {
        // The engine first ends the account's syncs, so none writes its rows back afterwards.
        if (engine)
            engine->removeAccount(id);
        else
            store->deleteAccount(id);
        // The account is gone either way; a vault that cannot be written keeps a stale secret.
        try {
            secrets->deletePassword(id);
        } catch (const std::exception&) {
        }
    };
    const QString failureRow = QStringLiteral("删除账号失败：%1");
    if (!co_await m_context.attemptUserCall(remove, failureRow, AreaContext::CallOwner::store)) co_return;

    // The account's own view and its folders no longer exist.
    m_navigation.forgetAccount(account.id);

    co_await m_context.reloadAll(true);
    if (!self || m_context.store() != store) co_return;
    m_context.restartIMAPIdleWatchers();
    m_context.showBanner(L10n::shared().t(QStringLiteral("已移除邮箱账号「%1」"), displayName(account)));
}

QCoro::Task<> AccountsArea::loadDemoWorkspace() {
    if (!m_context.store()) co_return;
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<AccountsArea> self(this);
    const auto store = m_context.store();

    auto seed = [store] { DemoDataSeeder::seedDemoAccounts(*store); };
    const QString failureRow = QStringLiteral("演示数据加载失败：%1");
    if (!co_await m_context.attemptUserCall(seed, failureRow, AreaContext::CallOwner::store)) co_return;

    m_navigation.returnToUnifiedInbox();
    co_await m_context.reloadAll(true);
    if (!self || m_context.store() != store) co_return;
    m_context.showBanner(QStringLiteral("已加载 4 个演示邮箱（QQ、163、阿里企业邮、iCloud），可随时一键清除"));
}

QCoro::Task<> AccountsArea::clearDemoWorkspace() {
    if (!m_context.store()) co_return;
    auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<AccountsArea> self(this);
    const auto store = m_context.store();

    auto remove = [store] { DemoDataSeeder::removeDemoAccounts(*store); };
    const QString failureRow = QStringLiteral("清除演示数据失败：%1");
    if (!co_await m_context.attemptUserCall(remove, failureRow, AreaContext::CallOwner::store)) co_return;

    m_navigation.returnToUnifiedInbox();
    co_await m_context.reloadAll(true);
    if (!self || m_context.store() != store) co_return;
    m_context.showBanner(QStringLiteral("已清空所有演示账号数据"));
}

} // namespace tessary
