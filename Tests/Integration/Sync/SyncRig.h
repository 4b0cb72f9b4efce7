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

// One store, vault and engine for a test, the account's password saved.
struct SyncFixture : ::testing::Test {
    MailStore store{MailStore::InMemory{}};
    InMemorySecretStore secrets;
    RecordedPauses pauses;
    std::unique_ptr<MailSyncEngine> engine =
        std::make_unique<MailSyncEngine>(store, secrets, MailSyncEngine::Options{.pause = pauses.pause()});

    MailAccount accountOf(const std::string& user, const std::string& providerId = "custom") {
        MailAccount account = dovecotAccount(user, providerId);
        secrets.savePassword(DovecotRig::password(user), account.id);
        store.upsertAccount(account);
        return account;
    }
};

} // namespace tessary::testing
