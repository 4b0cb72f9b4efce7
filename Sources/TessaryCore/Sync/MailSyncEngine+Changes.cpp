// Read, star and delete changes: committed to the store first, then pushed to the server. A push
// never throws; what the server refuses stays changed in the store until the next sync.
#include "Sync/MailSyncEngine.h"

#include "Storage/MailStore.h"

#include "Protocols/IMAPClient.h"
#include "Protocols/TransportError.h"

#include <algorithm>

namespace tessary {

namespace {

std::vector<std::string> idsOf(const std::vector<MailMessage>& messages) {
    std::vector<std::string> ids;
    ids.reserve(messages.size());
    for (const auto& message : messages)
        ids.push_back(message.id);
    return ids;
}

// UIDs 12, 0 and 15 give 12 and 15. A list of local rows alone gives an empty result, which
// applyServerChange takes as nothing to do.
std::vector<std::uint32_t> serverUIDs(const std::vector<const MailMessage*>& messages) {
    // UID 0: no server copy (a local draft or Sent copy, or a row moved here locally).
    std::vector<std::uint32_t> uids;
    for (const auto* message : messages)
        if (message->uid != 0)
            uids.push_back(message->uid);
    return uids;
}

} // namespace

// ---- Shared push frame -----------------------------------------------------------------------

bool MailSyncEngine::selectSameGeneration(IMAPClient& client, const MailFolder& folder) {
    // A new UIDVALIDITY means the stored UIDs name other messages now: changing them by UID
    // would hit the wrong mail. The next sync reconciles the folder instead.
    return uidValidityMatches(client.select(folder.imapName), folder);
}

// Runs `work` on one new connection for the account and returns when it is done, so the callers'
// lambdas may capture their locals by reference. Errors end here: a TransportError closes the
// connection at once, other errors from `work` are followed by an ordinary logout.
void MailSyncEngine::pushOverConnection(const MailAccount& account, bool callerHoldsGate,
                                        const std::function<void(IMAPClient&)>& work) noexcept {
    // Catches what the operation, the gate or the logout may throw; leaving a noexcept function by
    // an exception would terminate the program.
    try {
        Operation operation(*this);
        GateHold gate(*this, account, callerHoldsGate);
        std::optional<IMAPSession> session;
        try {
            session.emplace(connectAndAuthenticateIMAP(account, std::nullopt, serverTimeout));
        } catch (...) {
            return; // nothing to close
        }
        try {
            work(session->client());
        } catch (const TransportError&) {
            // LOGOUT is an exchange with the server, which a failed connection cannot be relied on
            // to carry.
            session->closeImmediately();
            return;
        } catch (...) {
            // A refused SELECT ends this account's work; the store keeps the change.
        }
        session->logout();
    } catch (...) {
    }
}

// Groups come in the order of their first message, and messages keep their order within a group.
// Folder ids A, B, A give two groups: the first and third message, then the second. Each message
// is compared with the groups found so far, so the cost grows with messages times groups.
std::vector<MailSyncEngine::MessageRefs> MailSyncEngine::groupedBy(const MessageRefs& messages, GroupKey key) {
    std::vector<MessageRefs> groups;
    for (const auto* message : messages) {
        auto found = std::find_if(groups.begin(), groups.end(), [&](const MessageRefs& group) {
            return key == GroupKey::account ? group.front()->accountId == message->accountId
                                            : group.front()->folderId == message->folderId;
        });
        if (found == groups.end())
            groups.push_back({message});
        else
            found->push_back(message);
    }
    return groups;
}

// The result points into `messages`, so that vector must outlive the refs and must not be changed
// while they are in use.
MailSyncEngine::MessageRefs MailSyncEngine::refsOf(const std::vector<MailMessage>& messages) {
    MessageRefs refs;
    refs.reserve(messages.size());
    for (const auto& message : messages)
        refs.push_back(&message);
    return refs;
}

// Opens one connection per account, one account after the other, and selects a folder at most once
// on it, since all of a folder's messages come in one group. Five messages in two folders of one
// account take one connection and at most two SELECTs. Messages whose account is unknown or a demo
// are skipped.
void MailSyncEngine::pushBatch(ServerChange change, bool value, const std::vector<MailMessage>& messages,
                               const AccountsById& accountsById, const FoldersById& foldersById) noexcept {
    try {
        for (const auto& accountGroup : groupedBy(refsOf(messages), GroupKey::account)) {
            auto account = accountsById.find(accountGroup.front()->accountId);
            if (account == accountsById.end() || account->second.isDemo)
                continue;
            pushOverConnection(account->second, false, [&](IMAPClient& client) {
                if (change == ServerChange::remove)
                    client.refreshCapabilities(); // picks UID EXPUNGE or EXPUNGE below
                // An error that leaves applyServerChange, such as a refused SELECT, skips this
                // account's remaining folders; pushOverConnection absorbs it, and the outer loop
                // goes on with the next account.
                for (const auto& folderGroup : groupedBy(accountGroup, GroupKey::folder)) {
                    auto folder = foldersById.find(folderGroup.front()->folderId);
                    if (folder != foldersById.end())
                        applyServerChange(client, change, value, folder->second, folderGroup);
                }
            });
        }
    } catch (...) {
    }
}

// Applies one change to messages that must all lie in `folder`, because a UID has its meaning
// within one mailbox. `value` is the new read or star state and is not used for a removal.
void MailSyncEngine::applyServerChange(IMAPClient& client, ServerChange change, bool value, const MailFolder& folder,
                                       const MessageRefs& messages) {
    if (change == ServerChange::remove) {
        // Collected before the SELECT, so that removing local rows alone sends nothing for this
        // folder.
        std::vector<std::uint32_t> uids = serverUIDs(messages);
        if (uids.empty())
            return;
        if (!selectSameGeneration(client, folder))
            return;
        // A refused removal is dropped here, so that the account's next folders still get their
        // turn.
        try {
            client.deleteMessages(uids);
        } catch (const TransportError&) {
            throw;
        } catch (...) {
        }
        return;
    }
    if (!selectSameGeneration(client, folder))
        return;
    // One command per message, each in its own try: if the second of three is refused, the third
    // is still sent.
    for (const auto* message : messages) {
        if (message->uid == 0)
            continue;
        try {
            if (change == ServerChange::read)
                client.setSeen(message->uid, value);
            else
                client.setFlagged(message->uid, value);
        } catch (const TransportError&) {
            throw; // the connection is gone: the rest would only wait for timeouts
        } catch (...) {
        }
    }
}

void MailSyncEngine::pushSingle(ServerChange change, bool value, const MailMessage& message, const MailAccount& account,
                                const std::optional<MailFolder>& folder, bool callerHoldsGate) noexcept {
    // Checked before connecting: without a UID there is no server copy to change, and without the
    // folder neither the mailbox name nor the UIDVALIDITY to compare is known.
    if (account.isDemo || message.uid == 0 || !folder)
        return;
    pushOverConnection(account, callerHoldsGate, [&](IMAPClient& client) {
        if (!selectSameGeneration(client, *folder))
            return;
        // A refusal ends here; a TransportError goes on to pushOverConnection, which then closes
        // instead of logging out.
        try {
            switch (change) {
            case ServerChange::read: client.setSeen(message.uid, value); break;
            case ServerChange::star: client.setFlagged(message.uid, value); break;
            case ServerChange::remove: client.deleteMessages({message.uid}); break;
            }
        } catch (const TransportError&) {
            throw;
        } catch (...) {
        }
    });
}

// ---- Batch forms -----------------------------------------------------------------------------

void MailSyncEngine::batchSetRead(const std::vector<MailMessage>& messages, bool isRead,
                                  const AccountsById& accountsById, const FoldersById& foldersById) {
    // The store write may throw, and then nothing is pushed; once it is through, the caller hears
    // of no error from the server side.
    m_store.batchSetMessagesRead(idsOf(messages), isRead);
    pushRemoteBatchRead(messages, isRead, accountsById, foldersById);
}

void MailSyncEngine::pushRemoteBatchRead(const std::vector<MailMessage>& messages, bool isRead,
                                         const AccountsById& accountsById, const FoldersById& foldersById) noexcept {
    pushBatch(ServerChange::read, isRead, messages, accountsById, foldersById);
}

void MailSyncEngine::batchSetStarred(const std::vector<MailMessage>& messages, bool isStarred,
                                     const AccountsById& accountsById, const FoldersById& foldersById) {
    m_store.batchSetMessagesStarred(idsOf(messages), isStarred);
    pushRemoteBatchStarred(messages, isStarred, accountsById, foldersById);
}

void MailSyncEngine::pushRemoteBatchStarred(const std::vector<MailMessage>& messages, bool isStarred,
                                            const AccountsById& accountsById,
                                            const FoldersById& foldersById) noexcept {
    pushBatch(ServerChange::star, isStarred, messages, accountsById, foldersById);
}

void MailSyncEngine::batchDelete(const std::vector<MailMessage>& messages, const AccountsById& accountsById,
                                 const FoldersById& foldersById) {
    // The push works from the caller's `messages`, so the UIDs and folder ids it needs are still
    // there after the rows are deleted.
    m_store.batchDeleteMessages(idsOf(messages));
    pushRemoteBatchDelete(messages, accountsById, foldersById);
}

void MailSyncEngine::pushRemoteBatchDelete(const std::vector<MailMessage>& messages, const AccountsById& accountsById,
                                           const FoldersById& foldersById) noexcept {
    // `true` merely fills the parameter; a removal does not read it.
    pushBatch(ServerChange::remove, true, messages, accountsById, foldersById);
}

// ---- Single-message forms ----------------------------------------------------------------------

void MailSyncEngine::setRead(const MailMessage& message, bool isRead, const MailAccount& account,
                             const std::optional<MailFolder>& folder) {
    // The store has the new state before a connection is opened, so an unreachable server delays
    // the return but not the local change.
    m_store.setMessageRead(message.id, isRead);
    pushRemoteRead(message, isRead, account, folder);
}

void MailSyncEngine::pushRemoteRead(const MailMessage& message, bool isRead, const MailAccount& account,
                                    const std::optional<MailFolder>& folder) noexcept {
    pushSingle(ServerChange::read, isRead, message, account, folder, false);
}

void MailSyncEngine::setStarred(const MailMessage& message, bool isStarred, const MailAccount& account,
                                const std::optional<MailFolder>& folder) {
    m_store.setMessageStarred(message.id, isStarred);
    pushRemoteStarred(message, isStarred, account, folder);
}

void MailSyncEngine::pushRemoteStarred(const MailMessage& message, bool isStarred, const MailAccount& account,
                                       const std::optional<MailFolder>& folder) noexcept {
    pushSingle(ServerChange::star, isStarred, message, account, folder, false);
}

void MailSyncEngine::deleteMessage(const MailMessage& message, const MailAccount& account,
                                   const std::optional<MailFolder>& folder) {
    m_store.deleteMessage(message.id);
    pushRemoteDelete(message, account, folder);
}

void MailSyncEngine::pushRemoteDelete(const MailMessage& message, const MailAccount& account,
                                      const std::optional<MailFolder>& folder) noexcept {
    // For a demo account, UID 0 or no folder, this returns without connecting and the deletion
    // stays local.
    pushSingle(ServerChange::remove, true, message, account, folder, false);
}

} // namespace tessary
