// The full reload: accounts, folders, workspace data and counts from the store, then the list.
#include "ViewModels/MailViewModel.h"

#include "Platform/Text.h"
#include "Storage/MailStore.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/WorkspaceArea.h"

#include <QPointer>
#include <QSettings>

#include <unordered_set>

namespace tessary {

namespace {

constexpr int recentContactLimit = 120;

// A read that may fail: its value, or the failure's text.
template <typename T> struct Read {
    std::optional<T> value;
    QString failure;
};

template <typename Fn> auto attempt(Fn&& fn) -> Read<decltype(fn())> {
    try {
        return {fn(), {}};
    } catch (const TessaryError& error) {
        return {std::nullopt, failureText(error)};
    }
}

// Everything one reload reads from the store, taken in one trip to the worker pool; the reload
// applies it step by step as if each read had come back on its own.
struct ReloadReads {
    Read<std::vector<MailAccount>> accounts;
    Read<std::vector<MailTemplate>> templates;
    Read<std::vector<MailRule>> rules;
    Read<std::vector<MailContact>> contacts;
    Read<std::vector<ScheduledSendJob>> scheduledSends;
    Read<std::vector<SavedSearchView>> savedSearches;
    Read<std::vector<MailSignature>> signatures;
    Read<std::vector<MailFolder>> folders;
    Read<MailStore::UnreadCounts> unreadCounts;
    Read<int> todoCount;
    Read<int> attachmentCount;
};

ReloadReads readForReload(MailStore& store) {
    ReloadReads reads;
    reads.accounts = attempt([&] { return store.fetchAccounts(); });
    // Nothing else is shown when the accounts cannot be read.
    if (!reads.accounts.value) return reads;
    reads.templates = attempt([&] { return store.fetchTemplates(); });
    reads.rules = attempt([&] { return store.fetchRules(); });
    reads.contacts = attempt([&] { return store.fetchContacts(); });
    reads.scheduledSends = attempt([&] { return store.fetchScheduledSends(); });
    reads.savedSearches = attempt([&] { return store.fetchSavedSearches(); });
    reads.signatures = attempt([&] { return store.fetchSignatures(std::nullopt); });
    reads.folders = attempt([&] { return store.fetchFolders(std::nullopt); });
    reads.unreadCounts = attempt([&] { return store.unreadCounts(); });
    reads.todoCount = attempt([&] { return store.todoAndLabeledCount(); });
    reads.attachmentCount = attempt([&] { return store.totalAttachmentCount(); });
    return reads;
}

QString legacySignatureKey(const Uuid& accountId) {
    return QStringLiteral("tessary.signature.") + QString::fromStdString(accountId.string());
}

// Saved contacts first, then recent correspondents; one entry per address in any letter case,
// the first one seen winning with its name and spelling.
std::vector<EmailAddress> mergedSuggestions(const std::vector<MailContact>& contacts,
                                            const std::vector<EmailAddress>& recent) {
    std::vector<EmailAddress> merged;
    std::unordered_set<std::string> seen;
    auto keep = [&](EmailAddress address) {
        if (seen.insert(text::lowercased(address.address)).second) merged.push_back(std::move(address));
    };
    for (const MailContact& contact : contacts) {
        keep(EmailAddress{.name = contact.name.empty() ? std::nullopt : std::optional<std::string>(contact.name),
                          .address = contact.email});
    }
    for (const EmailAddress& address : recent) keep(address);
    return merged;
}

} // namespace

QCoro::Task<> MailViewModel::reloadAll(bool refreshContacts) {
    const std::shared_ptr<MailStore> store = m_store;
    if (!store) co_return;
    auto work = beginStoreWork();
    if (!work) co_return;
    QPointer<MailViewModel> self(this);

    auto readAll = [store] { return readForReload(*store); };
    ReloadReads reads = co_await onWorker(readAll);
    if (!self) co_return;
    // A store replaced meanwhile is reloaded by whoever replaced it.
    if (m_store != store) co_return;

    if (!reads.accounts.value) {
        m_presentation->showBanner(reads.accounts.failure, true);
        co_return;
    }
    m_accountsArea->setAccounts(std::move(*reads.accounts.value));
    {
        AccountIndex index;
        for (const MailAccount& account : m_accountsArea->accounts()) index.emplace(account.id, account);
        m_accountsArea->setAccountsById(std::move(index));
    }
    m_workspace->setTemplates(reads.templates.value ? std::move(*reads.templates.value) : BuiltInTemplates::all());
    m_workspace->setRules(std::move(reads.rules.value).value_or(std::vector<MailRule>{}));
    m_workspace->setContacts(std::move(reads.contacts.value).value_or(std::vector<MailContact>{}));
    m_workspace->setScheduledSends(std::move(reads.scheduledSends.value).value_or(std::vector<ScheduledSendJob>{}));
    m_workspace->setSavedSearches(std::move(reads.savedSearches.value).value_or(std::vector<SavedSearchView>{}));

    SignaturesByAccount groups;
    for (MailSignature& signature : reads.signatures.value.value_or(std::vector<MailSignature>{})) {
        groups[signature.accountId].push_back(std::move(signature));
    }
    // Signatures that earlier versions kept in the settings become stored default signatures; the
    // key stays, and a later reload that finds the stored one leaves it alone.
    std::vector<MailSignature> migrated;
    {
        const QSettings settings;
        for (const MailAccount& account : m_accountsArea->accounts()) {
            if (const auto group = groups.find(account.id); group != groups.end() && !group->second.empty()) continue;
            const QString legacy = settings.value(legacySignatureKey(account.id)).toString();
            if (legacy.trimmed().isEmpty()) continue;
            MailSignature signature{.id = Uuid::random(),
                                    .accountId = account.id,
                                    .name = "默认签名",
                                    .content = legacy.toStdString(),
                                    .isDefault = true,
                                    .updatedAt = Date::now()};
            groups[account.id] = {signature};
            migrated.push_back(std::move(signature));
        }
    }
    if (!migrated.empty()) {
        // A signature that cannot be stored is shown all the same.
        auto storeMigrated = [store, migrated] {
            for (const MailSignature& signature : migrated) {
                try {
                    store->upsertSignature(signature);
                } catch (const std::exception&) {
                }
            }
        };
        co_await onWorker(storeMigrated);
        if (!self) co_return;
        if (m_store != store) co_return;
    }
    m_workspace->setSignaturesByAccount(std::move(groups));

    if (!reads.folders.value) {
        m_presentation->showBanner(reads.folders.failure, true);
        co_return;
    }
    m_accountsArea->setFolders(*reads.folders.value);

    if (!reads.unreadCounts.value) {
        m_presentation->showBanner(reads.unreadCounts.failure, true);
        co_return;
    }
    const MailStore::UnreadCounts counts = *reads.unreadCounts.value;
    m_accountsArea->setUnifiedInboxUnread(counts.inbox);
    m_accountsArea->setTotalUnread(counts.totalUnread);
    m_accountsArea->setTotalStarred(counts.starred);
    m_accountsArea->setTodoReminderCount(reads.todoCount.value.value_or(0));
    m_accountsArea->setTotalAttachmentCount(reads.attachmentCount.value.value_or(0));
    // The badge counts the inboxes only, not every unread message.
    m_desktop.notifications->updateDockBadge(counts.inbox, m_preferences->showDockUnreadBadge());

    co_await reloadMessages();
    if (!self) co_return;

    if (refreshContacts) refreshAddressSuggestions(m_workspace->contacts());
}

QCoro::Task<> MailViewModel::refreshAddressSuggestions(std::vector<MailContact> savedContacts) {
    QPointer<MailViewModel> self(this);
    const std::shared_ptr<MailStore> store = m_store;
    if (!store) co_return;
    auto work = beginStoreWork();
    if (!work) co_return;
    std::vector<EmailAddress> recent;
    try {
        auto readRecent = [store] { return store->fetchRecentContacts(recentContactLimit); };
        recent = co_await onWorker(readRecent);
    } catch (const std::exception&) {
        recent.clear();
    }
    if (!self) co_return;
    m_workspace->setRecentContacts(mergedSuggestions(savedContacts, recent));
}

} // namespace tessary
