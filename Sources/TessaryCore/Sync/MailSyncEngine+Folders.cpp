// Folder management: emptying changes the store first and then tries the server; creating,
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
    m_store.emptyFolder(folder.id);
    if (account.isDemo)
        return;
    try {
        onServer(account, [&](IMAPClient& client) {
            if (client.select(folder.imapName).exists >= 1)
                client.emptySelectedMailbox();
        });
    } catch (...) {
        // The folder stays empty here; the server keeps its copies until the next try.
    }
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

MailFolder MailSyncEngine::renameFolder(const MailFolder& folder, const std::string& newName,
                                        const MailAccount& account) {
    std::string name = checkedFolderName(newName);
    std::string encoded = ModifiedUTF7::encode(name);
    if (!account.isDemo)
        onServer(account, [&](IMAPClient& client) { encoded = client.renameMailbox(folder.imapName, name); });
    return m_store.renameFolder(folder, name, encoded);
}

} // namespace tessary
