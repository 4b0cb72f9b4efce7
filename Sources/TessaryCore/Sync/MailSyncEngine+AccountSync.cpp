// The full account sync (every listed folder, coalesced per account) and the fast inbox sync that
// answers an IDLE report with one folder over one connection.
#include "Sync/MailSyncEngine.h"

#include "Storage/MailStore.h"
#include "Sync/HeaderWriter.h"

#include "Protocols/IMAPClient.h"
#include "Protocols/TransportError.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tessary {

namespace {

constexpr int customFoldersPerRun = 80;
constexpr std::int64_t walTruncateThreshold = 1'048'576;

bool isPriorityRole(FolderRole role) {
    switch (role) {
    case FolderRole::inbox:
    case FolderRole::sent:
    case FolderRole::drafts:
    case FolderRole::archive:
    case FolderRole::trash:
    case FolderRole::junk: return true;
    case FolderRole::flagged:
    case FolderRole::custom: return false;
    }
    return false;
}

// The listed mailboxes as folders, with the stored counters and UIDs of the same ids, and an inbox
// in front when the server lists none.
std::vector<MailFolder> folderList(const MailAccount& account, const std::vector<IMAPMailboxInfo>& mailboxes,
                                   const std::vector<MailFolder>& stored) {
    std::unordered_map<std::string, const MailFolder*> storedById;
    for (const auto& folder : stored)
        storedById.emplace(folder.id, &folder);
    std::vector<MailFolder> folders;
    for (const auto& mailbox : mailboxes) {
        MailFolder folder{.id = MailFolder::identifier(account.id, mailbox.rawName),
                          .accountId = account.id,
                          .imapName = mailbox.rawName,
                          .displayName = mailbox.role == FolderRole::inbox ? "收件箱" : mailbox.decodedName,
                          .delimiter = mailbox.delimiter,
                          .role = mailbox.role};
        if (auto found = storedById.find(folder.id); found != storedById.end()) {
            folder.unreadCount = found->second->unreadCount;
            folder.totalCount = found->second->totalCount;
            folder.uidValidity = found->second->uidValidity;
            folder.highestUID = found->second->highestUID;
        }
        folders.push_back(std::move(folder));
    }
    if (std::none_of(folders.begin(), folders.end(), [](const MailFolder& f) { return f.role == FolderRole::inbox; }))
        folders.insert(folders.begin(), MailFolder{.id = MailFolder::identifier(account.id, "INBOX"),
                                                   .accountId = account.id,
                                                   .imapName = "INBOX",
                                                   .displayName = "收件箱",
                                                   .delimiter = "/",
                                                   .role = FolderRole::inbox});
    return folders;
}

// The priority folders in list order, then at most 80 of the others.
std::vector<const MailFolder*> visitOrder(const std::vector<MailFolder>& folders) {
    std::vector<const MailFolder*> order;
    for (const auto& folder : folders)
        if (isPriorityRole(folder.role))
            order.push_back(&folder);
    int others = 0;
    for (const auto& folder : folders)
        if (!isPriorityRole(folder.role) && others++ < customFoldersPerRun)
            order.push_back(&folder);
    return order;
}

} // namespace

SyncAccountOutcome MailSyncEngine::syncAccount(const MailAccount& account, std::int64_t maxMessagesPerFolder) {
    AccountOperation operation(*this, account.id);
    return m_activeSyncs.run(account.id, [&] { return performSyncAccount(account, maxMessagesPerFolder); });
}

SyncAccountOutcome MailSyncEngine::performSyncAccount(const MailAccount& account, std::int64_t maxMessagesPerFolder) {
    MailAccount record = account;
    if (account.isDemo) {
        record.lastSyncDate = Date::now();
        record.lastError.reset();
        m_store.updateAccount(record);
        return {};
    }
    GateHold gate(*this, account);
    std::optional<IMAPSession> session;
    try {
        // One writer stores every folder's headers, each folder after the one before, so that the
        // next folder's first rows never wait for a writer to start. It gets ready for them while
        // the client connects. Destroyed when an error ends the sync, it stores the folders that
        // were passed first.
        std::unique_ptr<HeaderWriter> writer = makeHeaderWriter(account.id);
        session.emplace(connectAndAuthenticateIMAP(account, std::nullopt, serverTimeout));
        auto mailboxes = session->client().listMailboxes();
        auto folders = folderList(account, mailboxes, m_store.fetchFolders(account.id));
        m_store.upsertFolders(folders);
        SyncAccountOutcome outcome;
        const std::vector<const MailFolder*> order = visitOrder(folders);
        // Read before the first pass stores anything, so that no pass waits for the one before to
        // read what it has stored.
        std::unordered_map<std::string, std::unordered_set<std::uint32_t>> knownUIDs;
        for (const MailFolder* folder : order)
            try {
                knownUIDs.emplace(folder->id, m_store.existingMessageUIDs(folder->id));
            } catch (...) {
            }
        // Each pass's headers go in while the next folder's commands go out.
        std::vector<std::unique_ptr<FolderPassTail>> passed;
        for (std::size_t index = 0; index < order.size(); ++index) {
            const MailFolder* folder = order[index];
            // The next folder is opened behind this one's last FETCH, while its headers are read.
            const MailFolder* next = index + 1 < order.size() ? order[index + 1] : nullptr;
            try {
                auto known = knownUIDs.find(folder->id);
                passed.push_back(startFolderPass(session->client(), account, *folder, maxMessagesPerFolder,
                                                 &outcome.newUnreadInboxMessages, *writer,
                                                 known != knownUIDs.end() ? &known->second : nullptr, next));
            } catch (const TransportError&) {
                throw;
            } catch (...) {
                // This folder only; the next one may well work.
            }
            knownUIDs.erase(folder->id);
        }
        // The last folders' headers go in while the session ends.
        session->logout();
        for (const auto& pass : passed)
            try {
                pass->finish();
                ++outcome.syncedFolderCount;
            } catch (...) {
                // This folder only.
            }
        writer.reset();
        applyRulesToNewMail(outcome.newUnreadInboxMessages, record, folders, isMicrosoftIMAPAccount(account));
        record.lastSyncDate = Date::now();
        record.lastError.reset();
        m_store.updateAccount(record);
        m_store.checkpointWALIfNeededLater(walTruncateThreshold);
        return outcome;
    } catch (const std::exception& error) {
        if (session) {
            if (dynamic_cast<const TransportError*>(&error))
                session->closeImmediately();
            else
                session->logout();
        }
        record.lastError = error.what();
        try {
            m_store.updateAccount(record);
        } catch (...) {
        }
        throw;
    }
}

void MailSyncEngine::applyRulesToNewMail(std::vector<MailMessage>& newUnread, const MailAccount& account,
                                         const std::vector<MailFolder>& folders, bool callerHoldsGate) {
    if (newUnread.empty())
        return;
    std::vector<MailRule> rules;
    try {
        rules = m_store.fetchRules();
    } catch (...) {
        return; // no rules this time
    }
    std::erase_if(rules, [](const MailRule& rule) { return !rule.isEnabled; });
    if (rules.empty())
        return;
    auto handled = applyRules(rules, newUnread, account, folders, callerHoldsGate);
    std::erase_if(newUnread, [&](const MailMessage& message) { return handled.contains(message.id); });
}

SyncAccountOutcome MailSyncEngine::syncInboxFast(const MailAccount& account, std::int64_t maxMessages) {
    AccountOperation operation(*this, account.id);
    if (account.isDemo)
        return {};
    if (auto running = m_activeSyncs.joinIfRunning(account.id))
        return *running;
    auto folders = m_store.fetchFolders(account.id);
    auto inbox = std::find_if(folders.begin(), folders.end(), [](const MailFolder& f) { return f.role == FolderRole::inbox; });
    if (inbox == folders.end())
        return syncAccount(account, maxMessages);

    GateHold gate(*this, account);
    MailAccount record = account;
    SyncAccountOutcome outcome{.syncedFolderCount = 1};
    {
        IMAPSession session = connectAndAuthenticateIMAP(account, std::nullopt, fastInboxSyncTimeout);
        try {
            syncFolderPass(session.client(), account, *inbox, maxMessages, &outcome.newUnreadInboxMessages);
        } catch (const TransportError&) {
            session.closeImmediately();
            throw;
        } catch (...) {
            session.logout();
            throw;
        }
        session.logout();
    }
    applyRulesToNewMail(outcome.newUnreadInboxMessages, record, folders, isMicrosoftIMAPAccount(account));
    record.lastSyncDate = Date::now();
    record.lastError.reset();
    m_store.updateAccount(record);
    m_store.checkpointWALIfNeededLater(walTruncateThreshold);
    return outcome;
}

} // namespace tessary
