// An engine over an in-memory store, accounts of the Dovecot rig's users, and what the tests need
// to look at the server on their own: its UIDs and flags, and how often a user logged in.
#pragma once

#include "DovecotRig.h"
#include "MailModelBuilders.h"

#include "Protocols/AsyncSocketTransport.h"
#include "Protocols/ModifiedUTF7.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tessary::testing {

struct EngineRig {
    MailStore store{MailStore::InMemory{}};
    InMemorySecretStore secrets;
    MailSyncEngine engine{store, secrets};

    EngineRig() {
        // The engine makes its own transports; they trust the rig's test CA this way.
        AsyncSocketTransport::setDefaultExtraCAFile(DovecotRig::value("CA_FILE"));
    }

    // An account of the rig's `user` with its password stored; "outlook" makes it Microsoft-hosted.
    MailAccount account(const std::string& user, const std::string& providerId = "custom", bool isDemo = false) {
        MailAccount result = makeAccount(100 + std::stoi(user.substr(1)));
        result.emailAddress = user + "@example.com";
        result.username = user;
        result.providerId = providerId;
        result.imapHost = "localhost";
        result.imapPort = DovecotRig::port("IMAPS_PORT");
        result.imapSecurity = SecurityMode::implicitTLS;
        result.isDemo = isDemo;
        secrets.savePassword(DovecotRig::password(user), result.id);
        store.upsertAccount(result);
        return result;
    }

    // The account on the rig's server without MOVE and UIDPLUS (the same mailboxes, plain TCP).
    MailAccount limitedAccount(const std::string& user) {
        MailAccount result = account(user);
        result.imapPort = DovecotRig::port("LIMITED_PORT");
        result.imapSecurity = SecurityMode::none;
        store.upsertAccount(result);
        return result;
    }

    // The folder as a sync would have stored it: the server's UIDVALIDITY, no messages yet.
    MailFolder folder(const MailAccount& account, const std::string& imapName, FolderRole role) {
        auto client = DovecotRig::loggedIn(account.username);
        IMAPSelectStatus status = client->examine(imapName);
        client->logout();
        MailFolder result = makeFolder(account, imapName, role);
        result.uidValidity = status.uidValidity;
        store.upsertFolders({result});
        return result;
    }

    // Delivers one message per subject to the folder's mailbox and stores the rows a sync would
    // store for them, with their server UIDs, in the order given.
    std::vector<MailMessage> deliver(const MailAccount& account, const MailFolder& folder,
                                     const std::vector<std::string>& subjects) {
        std::vector<std::uint32_t> before = serverUIDs(account.username, folder.imapName);
        for (const auto& subject : subjects)
            DovecotRig::deliver(account.username, subject, folder.imapName);
        std::vector<std::uint32_t> after = serverUIDs(account.username, folder.imapName);
        std::vector<std::uint32_t> added;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
        if (added.size() != subjects.size())
            throw std::runtime_error("delivery did not add one UID per message");
        std::vector<MailMessage> messages;
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            MailMessage message = makeMessage(folder, added[i], subjects[i], "<" + subjects[i] + "@example.com>");
            messages.push_back(message);
        }
        store.upsertMessages(messages);
        return messages;
    }

    std::optional<MailMessage> stored(const std::string& id) { return store.fetchMessageDetail(id); }

    static std::vector<std::uint32_t> serverUIDs(const std::string& user, const std::string& mailbox) {
        auto client = DovecotRig::loggedIn(user);
        client->examine(mailbox);
        auto uids = client->searchAllUIDs(0);
        client->logout();
        return uids;
    }

    static std::map<std::uint32_t, IMAPFlagState> serverFlags(const std::string& user, const std::string& mailbox) {
        auto client = DovecotRig::loggedIn(user);
        client->examine(mailbox);
        auto flags = client->fetchFlags(1, UINT32_MAX);
        client->logout();
        return flags;
    }

    // The subjects in a mailbox, in UID order.
    static std::vector<std::string> serverSubjects(const std::string& user, const std::string& mailbox) {
        auto client = DovecotRig::loggedIn(user);
        client->examine(mailbox);
        std::vector<std::string> subjects;
        auto uids = client->searchAllUIDs(0);
        if (!uids.empty())
            for (const auto& header : client->fetchHeaders(uids)) {
                std::string text = stringFromBytes(header.rawData);
                auto at = text.find("Subject: ");
                subjects.push_back(text.substr(at + 9, text.find("\r\n", at) - at - 9));
            }
        client->logout();
        return subjects;
    }

    // Logins of `user` the server has logged so far (its own test logins included).
    static int logins(const std::string& user) {
        std::ifstream log(std::filesystem::path(requireRigValue("dovecot", "CA_FILE")).parent_path().parent_path() /
                          "logs" / "main.log");
        std::string line, needle = "Login: user=<" + user + ">";
        int count = 0;
        while (std::getline(log, line))
            count += line.find(needle) != std::string::npos;
        return count;
    }

    // The logins of `user` once the count has stayed put for 300 ms: the server writes its log
    // asynchronously, so a login just made may not be in it yet.
    static int settledLogins(const std::string& user) {
        int count = logins(user);
        for (int stable = 0; stable < 30;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            int now = logins(user);
            stable = now == count ? stable + 1 : 0;
            count = now;
        }
        return count;
    }

    static std::vector<std::string> mailboxNames(const std::string& user) {
        auto client = DovecotRig::loggedIn(user);
        std::vector<std::string> names;
        for (const auto& mailbox : client->listMailboxes())
            names.push_back(mailbox.rawName);
        client->logout();
        std::sort(names.begin(), names.end());
        return names;
    }

    static bool isListed(const std::string& user, const std::string& rawName) {
        auto names = mailboxNames(user);
        return std::find(names.begin(), names.end(), rawName) != names.end();
    }

    // Deletes a mailbox a former run of the test may have left behind.
    static void removeMailbox(const std::string& user, const std::string& rawName) {
        if (isListed(user, rawName))
            DovecotRig::doveadm({"mailbox", "delete", "-u", user, ModifiedUTF7::decode(rawName)}); // doveadm takes UTF-8
    }

    // Empties every mailbox of the user, so a test run again against the same rig starts clean.
    static void resetUser(const std::string& user) {
        DovecotRig::doveadm({"expunge", "-u", user, "mailbox", "*", "all"});
    }
};

} // namespace tessary::testing
