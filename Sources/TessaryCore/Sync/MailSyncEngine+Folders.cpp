// Folder management: emptying changes the store first and then the server; creating,
// deleting and renaming change the server first and the store only once the server agreed.
#include "Sync/MailSyncEngine.h"

#include "Storage/MailStore.h"

#include "Platform/Text.h"
#include "Protocols/IMAPClient.h"
#include "Protocols/ModifiedUTF7.h"
#include "Protocols/TransportError.h"

namespace tessary {

namespace {

// The name as the user meant it; a blank one names no folder.
std::string checkedFolderName(const std::string& name) {
    std::string trimmed = text::trimmed(name);
    if (trimmed.empty())
        throw SyncError::folderNotFound();
    return trimmed;
}

} // namespace

void MailSyncEngine::onServer(const MailAccount& account, const std::function<void(IMAPClient&)>& steps) {
    Operation operation(*this);
    GateHold gate(*this, account);
    IMAPSession session = connectAndAuthenticateIMAP(account, std::nullopt, serverTimeout);
    try {
        steps(session.client());
    } catch (const TransportError&) {
        session.closeImmediately();
        throw;
    } catch (...) {
        session.logout();
        throw;
    }
    session.logout();
}

void MailSyncEngine::emptyFolder(const MailFolder& folder, const MailAccount& account) {
    // What the store knew before it forgot: only the UIDs learned under that UIDVALIDITY, up to the
    // highest one, are the mail the person saw; anything above arrived after the last sync.
    MailFolder known = m_store.runExclusive([&] {
        std::optional<MailFolder> stored;
        for (MailFolder& candidate : m_store.fetchFolders(account.id))
            if (candidate.id == folder.id)
                stored = std::move(candidate);
        m_store.emptyFolder(folder.id);
        return stored.value_or(folder);
    });
    if (account.isDemo || known.highestUID == 0)
        return;
    // The local folder stays empty whatever the server says; the next sync brings back what the
    // server kept.
    onServer(account, [&](IMAPClient& client) {
        IMAPSelectStatus status = client.select(known.imapName);
        // Destructive, so an unknown generation on either side counts as a changed one.
        if (status.exists >= 1 && known.uidValidity != 0 && status.uidValidity == known.uidValidity)
            client.emptySelectedMailbox(known.highestUID);
    });
}

MailFolder MailSyncEngine::createFolder(const std::string& displayName, const MailAccount& account) {
    std::string name = checkedFolderName(displayName);
    std::string encoded = ModifiedUTF7::encode(name);
    if (!account.isDemo)
        onServer(account, [&](IMAPClient& client) { encoded = client.createMailbox(name); });
    MailFolder folder{.id = MailFolder::identifier(account.id, encoded),
                      .accountId = account.id,
                      .imapName = encoded,
                      .displayName = name,
                      .delimiter = "/",
                      .role = FolderRole::custom};
    m_store.upsertFolders({folder});
    return folder;
}

void MailSyncEngine::deleteFolder(const MailFolder& folder, const MailAccount& account) {
    if (!account.isDemo)
        onServer(account, [&](IMAPClient& client) { client.deleteMailbox(folder.imapName); });
    m_store.deleteFolder(folder.id);
}

std::optional<std::string> MailSyncEngine::imapNameAfterRename(const MailFolder& folder, const MailFolder& renamedFolder,
                                                               const std::string& newImapName) {
    if (folder.accountId != renamedFolder.accountId)
        return std::nullopt;
    if (folder.id == renamedFolder.id)
        return newImapName;
    // RENAME moves the mailboxes under the old name along (RFC 3501 6.3.5).
    const std::string& name = folder.imapName;
    const std::string& parent = renamedFolder.imapName;
    if (folder.delimiter.empty() || name.size() <= parent.size() + folder.delimiter.size()
        || name.compare(0, parent.size(), parent) != 0
        || name.compare(parent.size(), folder.delimiter.size(), folder.delimiter) != 0)
        return std::nullopt;
    return newImapName + name.substr(parent.size());
}

MailFolder MailSyncEngine::renameFolder(const MailFolder& folder, const std::string& newName,
                                        const MailAccount& account) {
    std::string name = checkedFolderName(newName);
    std::string encoded = ModifiedUTF7::encode(name);
    if (!account.isDemo)
        onServer(account, [&](IMAPClient& client) { encoded = client.renameMailbox(folder.imapName, name); });
    return m_store.runExclusive([&] {
        std::vector<MailFolder> inside;
        for (MailFolder& stored : m_store.fetchFolders(folder.accountId))
            if (stored.id != folder.id && imapNameAfterRename(stored, folder, encoded))
                inside.push_back(std::move(stored));
        MailFolder renamed = m_store.renameFolder(folder, name, encoded);
        if (renamed.id == folder.id)
            return renamed;
        // The server renamed the folders under it too; here they follow with their mail.
        for (const MailFolder& child : inside) {
            std::string childName = *imapNameAfterRename(child, folder, encoded);
            m_store.renameFolder(child, ModifiedUTF7::decode(childName), childName);
        }
        return renamed;
    });
}

} // namespace tessary
