// The accounts with their folders, the counters the sidebar, the list and the tray show, and the
// sync state (start-up done, the accounts syncing, the accounts whose inbox watcher is connected).
// The view model's reload, sync and background operations keep it current; the area itself saves
// and removes accounts, remembers the user's own OAuth clients, loads and clears the demo accounts
// and tests an account's connection.
//
// Each of the three parts has its own signal: they change at different rates and views refresh
// different things on each. The counters follow every read, star and removal, and the sync state
// every start and end of an account's sync and every watcher that connects; neither should
// rebuild the account and folder pickers of the settings, the rules and the compose windows.
#pragma once

#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "Platform/Uuid.h"
#include "ViewModels/AreaState.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessary {

class AreaContext;
class Navigation;

using AccountIndex = std::unordered_map<Uuid, MailAccount>;
using FoldersByAccount = std::unordered_map<Uuid, std::vector<MailFolder>>;
using FolderIndex = std::unordered_map<std::string, MailFolder>;

class AccountsArea : public QObject {
    Q_OBJECT

public:
    // Saves and removes accounts in `context`'s store and vault; an account removed, and the demo
    // accounts loaded or cleared, take `navigation` back where their views no longer exist.
    AccountsArea(AreaContext& context, Navigation& navigation);

    // `accountsById` first, then a walk over `accounts`.
    std::optional<MailAccount> account(const Uuid& id) const;
    std::optional<MailFolder> folder(const std::string& id) const;
    // The account's name as the sidebar shows it, unique among `accounts`.
    QString disambiguatedLabel(const MailAccount& account) const;
    bool hasDemoAccounts() const;
    // Both folder indexes, by account and by id, from the store's list of folders.
    void setFolders(const std::vector<MailFolder>& folders);

    // ---- Saving and removing (AccountsArea+Saving.cpp)
    // Stores the account and, when `password` is not empty, its secret, then reloads; true once
    // both are stored and read back. The watchers' restart, the account's first sync and the
    // backup then go on by themselves, so that the caller does not wait for the sync. An absent
    // or empty secret keeps the stored one.
    QCoro::Task<bool> saveAccount(MailAccount account, std::optional<QString> password = std::nullopt);
    // Removes the account with its mail and its secret; a filter or view of it goes back to the
    // unified inbox.
    QCoro::Task<> deleteAccount(MailAccount account);
    // The demo accounts seeded into the store, or removed from it, with the unified inbox shown.
    QCoro::Task<> loadDemoWorkspace();
    QCoro::Task<> clearDemoWorkspace();

    // ---- Sign-in (AccountsArea+SignIn.cpp)
    // The user's own OAuth client the account sheet remembers per provider description ("microsoft",
    // "google", "custom"; RememberedOAuthClient.h): the id in the preferences, the secret in the vault.
    QString rememberedOAuthClientId(const std::string& specId) const;
    void rememberOAuthClientId(const std::string& specId, const QString& clientId);
    // Read off the GUI thread; none when nothing is remembered or the vault cannot be read.
    QCoro::Task<std::optional<QString>> rememberedOAuthClientSecret(std::string specId);
    // Written off the GUI thread; an empty secret is not stored, and a failure only means it is not remembered.
    QCoro::Task<> rememberOAuthClientSecret(std::string specId, QString clientSecret);

    // ---- The account sheet's connection test (AccountsArea+ConnectionTest.cpp)
    // Logs in to the account's IMAP and SMTP servers on the worker pool; an empty secret uses the
    // one stored for the account's id. Without an engine both sides fail.
    QCoro::Task<ConnectionTestResult> testAccountConnection(MailAccount account, QString secret);

signals:
    // The accounts and their folders.
    void changed();
    void countsChanged();
    void syncStateChanged();

private:
    friend struct MailViewModelProbe;

    TESSARY_AREA_STATE(std::vector<MailAccount>, accounts, setAccounts, changed);
    TESSARY_AREA_STATE(AccountIndex, accountsById, setAccountsById, changed);
    TESSARY_AREA_STATE(FoldersByAccount, foldersByAccount, setFoldersByAccount, changed);
    TESSARY_AREA_STATE(FolderIndex, foldersById, setFoldersById, changed);

    TESSARY_AREA_STATE(std::int64_t, unifiedInboxUnread, setUnifiedInboxUnread, countsChanged) = 0;
    TESSARY_AREA_STATE(std::int64_t, totalUnread, setTotalUnread, countsChanged) = 0;
    TESSARY_AREA_STATE(std::int64_t, totalStarred, setTotalStarred, countsChanged) = 0;
    TESSARY_AREA_STATE(std::int64_t, todoReminderCount, setTodoReminderCount, countsChanged) = 0;
    TESSARY_AREA_STATE(std::int64_t, totalAttachmentCount, setTotalAttachmentCount, countsChanged) = 0;

    TESSARY_AREA_STATE(bool, hasBootstrapped, setHasBootstrapped, syncStateChanged) = false;
    TESSARY_AREA_STATE(std::unordered_set<Uuid>, syncingAccountIds, setSyncingAccountIds, syncStateChanged);
    TESSARY_AREA_STATE(std::unordered_set<Uuid>, idleConnectedAccountIds, setIdleConnectedAccountIds,
                       syncStateChanged);

    AreaContext& m_context;
    Navigation& m_navigation;
};

} // namespace tessary
