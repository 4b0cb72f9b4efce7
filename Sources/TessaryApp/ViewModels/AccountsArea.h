// The accounts with their folders, the counters the sidebar, the list and the tray show, and the
// sync state (start-up done, the accounts syncing, the accounts whose inbox watcher is connected).
// The view model's reload, sync and background operations keep it current.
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

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessary {

using AccountIndex = std::unordered_map<Uuid, MailAccount>;
using FoldersByAccount = std::unordered_map<Uuid, std::vector<MailFolder>>;
using FolderIndex = std::unordered_map<std::string, MailFolder>;

class AccountsArea : public QObject {
    Q_OBJECT

public:
    AccountsArea() = default;

    // `accountsById` first, then a walk over `accounts`.
    std::optional<MailAccount> account(const Uuid& id) const;
    std::optional<MailFolder> folder(const std::string& id) const;
    // The account's name as the sidebar shows it, unique among `accounts`.
    QString disambiguatedLabel(const MailAccount& account) const;
    bool hasDemoAccounts() const;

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
};

} // namespace tessary
