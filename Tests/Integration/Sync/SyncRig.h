// Accounts of the Dovecot rig's users as the engine sees them, a store and vault per test, and an
// engine whose pauses are recorded instead of slept.
#pragma once

#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"

#include "DovecotRig.h"
#include "MailModelBuilders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessary::testing {

// A password account of a rig user on the main instance over implicit TLS; the test CA is trusted
// through the transports' CA-file default.
inline MailAccount dovecotAccount(const std::string& user, const std::string& providerId = "custom", int n = 1) {
    AsyncSocketTransport::setDefaultExtraCAFile(DovecotRig::value("CA_FILE"));
    MailAccount account = makeAccount(n);
    account.id = Uuid::random();
    account.emailAddress = user + "@example.com";
    account.username = user;
    account.providerId = providerId;
    account.imapHost = "localhost";
    account.imapPort = DovecotRig::port("IMAPS_PORT");
    account.imapSecurity = SecurityMode::implicitTLS;
    return account;
}

// What the engine's IMAP clients asked the server, shared by all clients of one factory.
struct IMAPRecord {
    std::mutex mutex;
    int clients = 0;
    std::vector<std::size_t> headerBatches; // UIDs per header FETCH
    std::vector<std::uint32_t> searches;    // the afterUID of each UID SEARCH

    void reset() {
        std::lock_guard lock(mutex);
        clients = 0;
        headerBatches.clear();
        searches.clear();
    }
};

// A real client of the rig that records its searches and header fetches.
class RecordingIMAPClient final : public IMAPClient {
public:
    RecordingIMAPClient(std::unique_ptr<MailTransport> transport, SecurityMode security, IMAPRecord& record)
        : IMAPClient(std::move(transport), security), m_record(record) {
        std::lock_guard lock(m_record.mutex);
        ++m_record.clients;
    }
    std::vector<std::uint32_t> searchAllUIDs(std::uint32_t afterUID) override {
        {
            std::lock_guard lock(m_record.mutex);
            m_record.searches.push_back(afterUID);
        }
        return IMAPClient::searchAllUIDs(afterUID);
    }
    ExaminedMailbox examineAndSearchUIDs(const std::string& mailbox, std::uint32_t afterUID) override {
        {
            std::lock_guard lock(m_record.mutex);
            m_record.searches.push_back(afterUID);
        }
        return IMAPClient::examineAndSearchUIDs(mailbox, afterUID);
    }
    std::vector<IMAPFetchedMessage> fetchHeaders(const std::vector<std::uint32_t>& uids) override {
        {
            std::lock_guard lock(m_record.mutex);
            m_record.headerBatches.push_back(uids.size());
        }
        return IMAPClient::fetchHeaders(uids);
    }
    void fetchHeaderBatches(const std::vector<std::vector<std::uint32_t>>& batches,
                            const HeaderBatchHandler& onBatch,
                            const std::optional<MailboxToOpen>& then) override {
        {
            std::lock_guard lock(m_record.mutex);
            for (const auto& batch : batches)
                m_record.headerBatches.push_back(batch.size());
        }
        IMAPClient::fetchHeaderBatches(batches, onBatch, then);
    }

private:
    IMAPRecord& m_record;
};

// Pauses of the engine, recorded and cut to nothing.
class RecordedPauses {
public:
    MailSyncEngine::Pause pause() {
        return [this](std::chrono::milliseconds duration, std::stop_token stop) {
            std::lock_guard lock(m_mutex);
            m_pauses.push_back(duration);
            return !stop.stop_requested();
        };
    }
    std::vector<std::chrono::milliseconds> taken() {
        std::lock_guard lock(m_mutex);
        return m_pauses;
    }

private:
    std::mutex m_mutex;
    std::vector<std::chrono::milliseconds> m_pauses;
};

// One store, vault and engine for a test, the account's password saved. The engine's IMAP
// clients record what they ask.
struct SyncFixture : ::testing::Test {
    MailStore store{MailStore::InMemory{}};
    InMemorySecretStore secrets;
    RecordedPauses pauses;
    IMAPRecord imap;
    std::unique_ptr<MailSyncEngine> engine = std::make_unique<MailSyncEngine>(
        store, secrets,
        MailSyncEngine::Options{.pause = pauses.pause(), .makeIMAPClient = [this](const MailAccount& account, double timeout) {
                                    return recordingClient(account, timeout);
                                }});

    std::unique_ptr<IMAPClient> recordingClient(const MailAccount& account, double timeout = 10) {
        auto transport =
            std::make_unique<AsyncSocketTransport>(account.imapHost, account.imapPort, account.imapSecurity, timeout);
        return std::make_unique<RecordingIMAPClient>(std::move(transport), account.imapSecurity, imap);
    }

    MailAccount accountOf(const std::string& user, const std::string& providerId = "custom") {
        MailAccount account = dovecotAccount(user, providerId);
        secrets.savePassword(DovecotRig::password(user), account.id);
        store.upsertAccount(account);
        return account;
    }

    // The folder as the store holds it (stored first, as a full sync would, when it is new).
    MailFolder folderOf(const MailAccount& account, const std::string& imapName, FolderRole role) {
        for (const auto& folder : store.fetchFolders(account.id))
            if (folder.imapName == imapName)
                return folder;
        MailFolder folder{.id = MailFolder::identifier(account.id, imapName),
                          .accountId = account.id,
                          .imapName = imapName,
                          .displayName = imapName,
                          .delimiter = "/",
                          .role = role};
        store.upsertFolders({folder});
        return folder;
    }

    std::vector<MailMessage> storedMessages(const MailFolder& folder) {
        return store.fetchMessages(MailStore::MessageQuery{.folderId = folder.id, .limit = 10000});
    }
};

// Appends `count` messages with subjects prefix-1 ... prefix-count (Message-IDs to match) to the
// user's mailbox, through one connection; UIDs follow in that order.
inline void appendMessages(const std::string& user, const std::string& mailbox, const std::string& prefix, int count,
                           const std::vector<std::string>& flags = {}) {
    auto client = DovecotRig::loggedIn(user);
    for (int n = 1; n <= count; ++n) {
        std::string raw = DovecotRig::message(prefix + "-" + std::to_string(n));
        client->appendMessage(mailbox, bytesFromString(raw), flags);
    }
    client->logout();
}

} // namespace tessary::testing
