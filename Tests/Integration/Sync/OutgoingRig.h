// Accounts that send through the SMTP rig and keep their mail on the Dovecot rig, an engine with a
// fixed clock, and what the servers hold afterwards.
#pragma once

#include "SMTPRig.h"
#include "SyncRig.h"

#include "MIME/MIMEParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessary::testing {

// The SMTP client an engine under test makes for an account: its own settings, trusting the test CA.
inline std::unique_ptr<SMTPClient> rigSMTPClient(const MailAccount& account, double timeout) {
    auto transport =
        std::make_unique<AsyncSocketTransport>(account.smtpHost, account.smtpPort, account.smtpSecurity, timeout);
    transport->setExtraCAFile(requireRigValue("smtp", "SMTP_CA_FILE"));
    return std::make_unique<SMTPClient>(std::move(transport), account.smtpSecurity);
}

// A rig user whose address no other test sends from (the SMTP rig files mail by sender), sending
// through the rig's TLS listener; the same password signs in to both servers. Not stored yet.
inline MailAccount smtpRigAccount(const std::string& user, const SMTPRig& smtp,
                                  const std::optional<std::string>& displayName = std::nullopt,
                                  const std::string& providerId = "custom") {
    MailAccount account = dovecotAccount(user, providerId);
    if (displayName)
        account.displayName = *displayName;
    account.emailAddress = SMTPRig::uniqueAddress(user);
    account.smtpHost = "127.0.0.1";
    account.smtpPort = smtp.port(SMTPRig::Listener::tls);
    account.smtpSecurity = SecurityMode::implicitTLS;
    return account;
}

// 2025-12-18 09:05:00 UTC (a test that shows it in local time pins the zone).
inline constexpr double fixedClockSeconds = 1766048700;

struct OutgoingFixture : ::testing::Test {
    SMTPRig smtp;
    MailStore store{MailStore::InMemory{}};
    InMemorySecretStore secrets;
    RecordedPauses pauses;
    Date clock = Date::fromSecondsSince1970(fixedClockSeconds);
    std::unique_ptr<MailSyncEngine> engine = makeEngine();

    std::unique_ptr<MailSyncEngine> makeEngine() {
        return std::make_unique<MailSyncEngine>(
            store, secrets,
            MailSyncEngine::Options{.pause = pauses.pause(),
                                    .makeSMTPClient = rigSMTPClient,
                                    .now = [this] { return clock; }});
    }

    // A stored rig sender (smtpRigAccount) with its password.
    MailAccount senderAccount(const std::string& user, const std::string& providerId = "custom") {
        MailAccount account = smtpRigAccount(user, smtp, "Sender " + user, providerId);
        secrets.savePassword(DovecotRig::password(user), account.id);
        store.upsertAccount(account);
        return account;
    }

    // The folder a sync would have stored for the server's Sent mailbox.
    MailFolder storeSentFolder(const MailAccount& account, const std::string& imapName = "Sent") {
        MailFolder sent = makeFolder(account, imapName, FolderRole::sent);
        store.upsertFolders({sent});
        return sent;
    }

    std::vector<MailMessage> storedIn(const std::string& folderId) {
        return store.fetchMessages(MailStore::MessageQuery{.folderId = folderId, .includeBodies = true});
    }

    // Every message the server accepted from this sender, in order.
    std::vector<ReceivedMessage> deliveries(const std::string& sender) {
        std::vector<ReceivedMessage> all;
        while (auto next = smtp.received(sender, static_cast<int>(all.size()) + 1))
            all.push_back(*next);
        return all;
    }
};

// The messages (header fields and flags) in one of the user's server mailboxes, oldest first.
inline std::vector<IMAPFetchedMessage> serverMessages(const std::string& user, const std::string& mailbox) {
    auto client = DovecotRig::loggedIn(user);
    client->examine(mailbox);
    std::vector<IMAPFetchedMessage> messages;
    std::vector<std::uint32_t> uids = client->searchAllUIDs(0);
    if (!uids.empty())
        messages = client->fetchHeaders(uids);
    client->logout();
    return messages;
}

inline MIMEParser::HeaderMap headersOf(const Bytes& data) {
    return MIMEParser::parseHeaders(MIMEParser::splitHeaderAndBody(data).first);
}
inline MIMEParser::HeaderMap headersOf(const std::string& data) { return headersOf(bytesFromString(data)); }

} // namespace tessary::testing
