// The engine's connections and its Microsoft gate against Dovecot: sign-in from the vault, missing
// credentials, the preemption of a running IDLE connection, and shutdown under a blocked read.
#include "SyncRig.h"

#include "MailSyncEngineProbe.h"

#include "Platform/Cancellation.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tessary::testing {
namespace {

using Probe = MailSyncEngineProbe;

// An IDLE wait that ended because its connection was closed under it: no change reported, or the
// transport's failure.
bool endedByClose(std::future<bool>& idling) {
    try {
        return !idling.get();
    } catch (const TransportError&) {
        return true;
    }
}
using EngineConnections = SyncFixture;

TEST_F(EngineConnections, SignsInWithTheStoredPasswordAndFailsWithoutOne) {
    MailAccount account = accountOf("u20");
    {
        auto session = Probe::connect(*engine, account);
        EXPECT_EQ(session->state(), IMAPConnectionState::authenticated);
        EXPECT_FALSE(session->listMailboxes().empty());
        session.logout();
    }
    // A wrong password is the server's refusal, with no retry (password accounts never retry).
    EXPECT_THROW(Probe::connect(*engine, account, std::string("wrong")), IMAPError);

    secrets.savePassword("", account.id);
    try {
        Probe::connect(*engine, account);
        ADD_FAILURE() << "signed in without a password";
    } catch (const SyncError& error) {
        EXPECT_EQ(error, SyncError::missingCredentials(account.emailAddress));
    }
    EXPECT_TRUE(pauses.taken().empty());
}

TEST_F(EngineConnections, SMTPCredentialIsResolvedBeforeConnecting) {
    int clientsMade = 0;
    MailSyncEngine counting(store, secrets, MailSyncEngine::Options{
        .pause = pauses.pause(),
        .makeSMTPClient = [&](const MailAccount& account, double timeout) {
            ++clientsMade;
            return std::make_unique<SMTPClient>(account.smtpHost, account.smtpPort, account.smtpSecurity, timeout);
        }});
    MailAccount account = dovecotAccount("u21");
    EXPECT_THROW(Probe::connectSMTP(counting, account), SyncError);
    // The client is made, but its connect never starts: the unresolved credential comes first.
    EXPECT_EQ(clientsMade, 1);
}

TEST_F(EngineConnections, MicrosoftGatePreemptsTheRunningIdleConnection) {
    MailAccount account = accountOf("u22", "outlook");
    ContinuationWatch* watch = nullptr;
    std::shared_ptr<IMAPClient> idle = DovecotRig::loggedInWatched("u22", watch);
    idle->select("INBOX");
    auto idling = std::async(std::launch::async, [&] { return idle->idleWaitForChange(); });
    ASSERT_TRUE(watch->waitForContinuation());
    Probe::registerIdleClient(*engine, account.id, idle);

    {
        Probe::GateHold hold(*engine, account);
        EXPECT_TRUE(Probe::gate(*engine).isHeld(account.id));
        // The IDLE wait ended because its connection was closed, not because of a change.
        EXPECT_TRUE(endedByClose(idling));
        EXPECT_FALSE(Probe::hasIdleClient(*engine, account.id));
        EXPECT_EQ(pauses.taken(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(350)});
        // The gated work itself connects normally.
        auto session = Probe::connect(*engine, account);
        session.logout();
    }
    EXPECT_FALSE(Probe::gate(*engine).hasState(account.id));
    EXPECT_TRUE(Probe::consumeIdlePreemption(*engine, account.id));
    EXPECT_FALSE(Probe::consumeIdlePreemption(*engine, account.id));

    // Without an IDLE client: no pause.
    { Probe::GateHold hold(*engine, account); }
    EXPECT_EQ(pauses.taken().size(), 1u);
}

TEST_F(EngineConnections, GatedWorkThatFailsReleasesTheGateAndOtherAccountsNeverTouchIt) {
    MailAccount microsoft = accountOf("u23", "outlook");
    MailAccount other = accountOf("u23");
    auto failing = [&](const MailAccount& account) {
        Probe::GateHold hold(*engine, account);
        auto session = Probe::connect(*engine, account);
        session->examine("No such mailbox");
    };
    EXPECT_THROW(failing(microsoft), IMAPError);
    EXPECT_FALSE(Probe::gate(*engine).hasState(microsoft.id));

    // The gate of the Microsoft account held elsewhere does not stop the other account.
    Probe::gate(*engine).acquire(other.id);
    EXPECT_THROW(failing(other), IMAPError);
    Probe::gate(*engine).release(other.id);
    EXPECT_FALSE(Probe::gate(*engine).hasState(other.id));
}

TEST_F(EngineConnections, DestroyingTheEngineEndsABlockedOperation) {
    MailAccount account = accountOf("u24");
    std::promise<void> idleStarted;
    auto blocked = std::async(std::launch::async, [&] {
        Probe::Operation operation(*engine);
        auto session = Probe::connect(*engine, account, std::nullopt, MailSyncEngine::idleTimeout);
        session->select("INBOX");
        idleStarted.set_value();
        // Blocks on the server until the engine's shutdown closes the connection.
        return session->idleWaitForChange();
    });
    idleStarted.get_future().wait();
    engine.reset();
    EXPECT_TRUE(endedByClose(blocked));
    // Nothing starts on an engine that is shutting down; a new engine works as before.
    engine = std::make_unique<MailSyncEngine>(store, secrets);
    auto session = Probe::connect(*engine, account);
    session.logout();
}

} // namespace
} // namespace tessary::testing
