// Archive and move: the store first, then the server. Archiving finds each account's archive
// folder, creating it in the store and on the server when the account has none.
#include "Sync/MailSyncEngine.h"

#include "Storage/MailStore.h"

#include "Platform/Text.h"
#include "Protocols/IMAPClient.h"
#include "Protocols/ModifiedUTF7.h"
#include "Protocols/TransportError.h"

#include <algorithm>

namespace tessary {

namespace {

// The ids of the messages that are not in `folder` already: a message moved onto its own folder
// would only lose its UID.
std::vector<std::string> idsOutside(const MailSyncEngine::MessageRefs& messages, const MailFolder& folder) {
    // Keeps the order of the messages, and is empty when they are all in `folder` already.
    std::vector<std::string> ids;
    for (const auto* message : messages)
        if (message->folderId != folder.id)
            ids.push_back(message->id);
    return ids;
}

// The id is formed from the account and the IMAP name, as createFolder does it. Only the display
// name is localized; the server is given the plain "Archive".
MailFolder localArchiveFolder(const Uuid& accountId) {
    return MailFolder{.id = MailFolder::identifier(accountId, "Archive"),
                      .accountId = accountId,
                      .imapName = "Archive",
                      .displayName = "归档",
                      .delimiter = "/",
                      .role = FolderRole::archive};
}

} // namespace

// The returned map tells pushArchive which folder each account's mail went to. An account that is
// not in `accountsById` gets no entry, and the push skips it for that reason. Store errors
// propagate to the caller.
MailSyncEngine::ArchiveFoldersByAccount
MailSyncEngine::commitLocalBatchArchive(const std::vector<MailMessage>& messages, const AccountsById& accountsById) {
    ArchiveFoldersByAccount archives;
    for (const auto& group : groupedBy(refsOf(messages), GroupKey::account)) {
        const Uuid accountId = group.front()->accountId;
        if (!accountsById.contains(accountId))
            continue;
        auto folders = m_store.fetchFolders(accountId);
        // The role decides, not the name, and the first folder with it wins, so an account whose
        // archive folder is called something else keeps using that one.
        auto archive = std::find_if(folders.begin(), folders.end(),
                                    [](const MailFolder& folder) { return folder.role == FolderRole::archive; });
        MailFolder target = archive != folders.end() ? *archive : localArchiveFolder(accountId);
        // The folder is stored before any message is moved into it, so that the messages never
        // point at a folder the store lacks.
        if (archive == folders.end())
            m_store.upsertFolders({target});
        archives[accountId] = target;
        m_store.moveMessages(idsOutside(group, target), target);
    }
    return archives;
}

// The server step gets the same `messages` as the store step: these copies still carry the old
// folder id and UID, which are needed to find the mail on the server. If the store step throws,
// the server is not contacted.
void MailSyncEngine::batchArchive(const std::vector<MailMessage>& messages, const AccountsById& accountsById,
                                  const FoldersById& foldersById) {
    auto archives = commitLocalBatchArchive(messages, accountsById);
    pushRemoteBatchArchive(messages, accountsById, foldersById, archives);
}

// For callers that do not hold the account's gate; code running under it has to call pushArchive
// with true instead.
void MailSyncEngine::pushRemoteBatchArchive(const std::vector<MailMessage>& messages,
                                            const AccountsById& accountsById, const FoldersById& foldersById,
                                            const ArchiveFoldersByAccount& remoteArchiveFoldersByAccount) noexcept {
    pushArchive(messages, accountsById, foldersById, remoteArchiveFoldersByAccount, false);
}

// Runs one connection step per account. Failures are swallowed because the store has already
// changed and the caller gets no result to act on.
void MailSyncEngine::pushArchive(const std::vector<MailMessage>& messages, const AccountsById& accountsById,
                                 const FoldersById& foldersById, const ArchiveFoldersByAccount& archives,
                                 bool callerHoldsGate) noexcept {
    try {
        for (const auto& group : groupedBy(refsOf(messages), GroupKey::account)) {
            auto account = accountsById.find(group.front()->accountId);
            auto archive = archives.find(group.front()->accountId);
            if (account == accountsById.end() || account->second.isDemo || archive == archives.end())
                continue;
            pushOverConnection(account->second, callerHoldsGate, [&](IMAPClient& client) {
                client.refreshCapabilities();
                // The archive folder may so far exist only in the store, so the mailbox has to be
                // there before the first move names it.
                ensureMailboxListed(client, archive->second);
                moveFolderGroups(client, group, archive->second, foldersById);
            });
        }
    } catch (...) {
    }
}

// Best effort: a refused LIST or CREATE is ignored and the move is tried anyway. Transport errors
// are passed on, since nothing more can be done over a broken connection.
void MailSyncEngine::ensureMailboxListed(IMAPClient& client, const MailFolder& folder) {
    std::vector<IMAPMailboxInfo> mailboxes;
    try {
        mailboxes = client.listMailboxes();
    } catch (const TransportError&) {
        throw;
    } catch (...) {
        // Unknown: try CREATE, which at worst fails because the mailbox exists.
    }
    // After a failed LIST the vector is empty, so nothing counts as listed and the CREATE below is
    // tried.
    bool listed = std::any_of(mailboxes.begin(), mailboxes.end(), [&](const IMAPMailboxInfo& mailbox) {
        return text::caseInsensitiveEquals(mailbox.rawName, folder.imapName);
    });
    if (listed)
        return;
    try {
        // createMailbox takes the readable name, as in createFolder, so the stored modified UTF-7
        // form is decoded first.
        client.createMailbox(ModifiedUTF7::decode(folder.imapName));
    } catch (const TransportError&) {
        throw;
    } catch (...) {
    }
}

// Works one source folder at a time, because a UID has meaning only inside the selected mailbox.
// With UIDs 7 and 0 in the inbox and 9 already in the target, only 7 is moved.
void MailSyncEngine::moveFolderGroups(IMAPClient& client, const MessageRefs& messages, const MailFolder& target,
                                      const FoldersById& foldersById) {
    for (const auto& group : groupedBy(messages, GroupKey::folder)) {
        auto source = foldersById.find(group.front()->folderId);
        if (source == foldersById.end() || source->second.id == target.id)
            continue;
        std::vector<std::uint32_t> uids;
        // A UID of 0 stands for no server UID, so such a message has nothing the server could be
        // asked to move.
        for (const auto* message : group)
            if (message->uid != 0)
                uids.push_back(message->uid);
        // The mailbox is selected only when there is something to move. Under another UIDVALIDITY
        // the same numbers could name other mail, so a false answer skips the group.
        if (uids.empty() || !selectSameGeneration(client, source->second))
            continue;
        // A refusal costs only this group and the next source folder is still tried; a transport
        // error ends them all.
        try {
            client.moveMessages(uids, target.imapName);
        } catch (const TransportError&) {
            throw;
        } catch (...) {
        }
    }
}

// Changes the store alone. Callers keep their own copies of the messages, whose old folder ids the
// server step still needs.
void MailSyncEngine::commitLocalMove(const std::vector<MailMessage>& messages, const MailFolder& to) {
    std::vector<std::string> ids = idsOutside(refsOf(messages), to);
    if (!ids.empty())
        m_store.moveMessages(ids, to);
}

void MailSyncEngine::pushRemoteMove(const std::vector<MailMessage>& messages, const MailFolder& to,
                                    const MailAccount& account, const FoldersById& foldersById) noexcept {
    pushMove(messages, to, account, foldersById, false);
}

// Unlike pushArchive it does not create the target mailbox; if the server refuses the move,
// moveFolderGroups drops that error. The messages are grouped by folder only, so all of them must
// belong to `account`.
void MailSyncEngine::pushMove(const std::vector<MailMessage>& messages, const MailFolder& to,
                              const MailAccount& account, const FoldersById& foldersById, bool callerHoldsGate) noexcept {
    if (account.isDemo)
        return;
    pushOverConnection(account, callerHoldsGate, [&](IMAPClient& client) {
        client.refreshCapabilities(); // MOVE, or COPY + STORE + EXPUNGE without it
        moveFolderGroups(client, refsOf(messages), to, foldersById);
    });
}

} // namespace tessary
