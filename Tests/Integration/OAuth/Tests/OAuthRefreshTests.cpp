// Refreshes against the test provider: what is sent, what is kept, errors, one POST for many
// concurrent callers, and a refresh made by another process on the same vault.
#include "OAuthRig.h"

#include "Models/MailAccount.h"
#include "Platform/Http.h"
#include "Platform/Url.h"
#include "Auth/OAuthError.h"
#include "Auth/OAuthService.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/LocalEncryptedSecretStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

using namespace tessary;
using tessary::testing::OAuthTenant;
using tessary::testing::thrownError;

namespace {

// Counts writes and can run something right after the first read (the other program, say).
class ObservedStore final : public SecretStore {
public:
    // The inner store is held by reference and must outlive this wrapper. Tests seed their bundle
    // through the inner store directly, so the counters see only the service's own traffic.
    explicit ObservedStore(SecretStore& inner) : m_inner(inner) {}
    void savePassword(const std::string& secret, const Uuid& accountId) override {
        ++saves;
        m_inner.savePassword(secret, accountId);
    }
    std::optional<std::string> loadPassword(const Uuid& accountId) override {
        // The secret is read before the hook runs, so whatever the hook writes to the vault is
        // missing from this first result. The caller holds an outdated bundle until it loads
        // again.
        auto secret = m_inner.loadPassword(accountId);
        // Only one load can see zero from the atomic increment, so the hook runs once even when
        // several threads load. With no hook set the condition stops at its first operand and
        // loads stays at 0.
        if (afterFirstLoad && loads++ == 0)
            afterFirstLoad();
        return secret;
    }
    void deletePassword(const Uuid& accountId) override { m_inner.deletePassword(accountId); }

    std::atomic<int> saves{0};
    std::atomic<int> loads{0};
    std::function<void()> afterFirstLoad;

private:
    SecretStore& m_inner;
};

class OAuthRefresh : public ::testing::Test {
protected:
    // The refresh coordinator is reached through OAuthService, not through the fixture, and is
    // asked about waiters by account id. A fresh id keeps one test's refresh from being taken for
    // another's.
    OAuthRefresh() { account.id = Uuid::random(); }

    // The default of 30 seconds lies inside the 120 second margin, so such a bundle is refreshed
    // without force. Tests that expect the refresh to succeed must first register the refresh
    // token they send, through addRefreshToken.
    OAuthTokenBundle expiringBundle(double seconds = 30) const {
        return OAuthTokenBundle{.accessToken = "old-access",
                                .refreshToken = "rt-initial",
                                .expiresAt = Date::now().addingSeconds(seconds),
                                .tokenEndpoint = tenant.tokenURL(),
                                .clientId = "client-1",
                                .clientSecret = std::nullopt,
                                .scope = "mail offline_access",
                                .userEmail = "old@example.com",
                                .userDisplayName = "Old Name"};
    }
    void storeBundle(SecretStore& store, const OAuthTokenBundle& bundle) {
        store.savePassword(bundle.encodedString(), account.id);
    }
    // Reads back what was really saved, not what the service returned. A missing entry and
    // undecodable text both end in the exception, which fails the test.
    OAuthTokenBundle storedBundle(SecretStore& store) {
        auto secret = store.loadPassword(account.id);
        auto bundle = secret ? OAuthTokenBundle::decode(*secret) : std::nullopt;
        if (!bundle)
            throw std::runtime_error("no bundle stored");
        return *bundle;
    }

    // Returns once the provider holds the first POST and every other caller waits on its outcome.
    void waitUntilAllCallersWait(int callers) {
        auto& coordinator = OAuthService::refreshCoordinator();
        // Bounded in time, not in rounds: each round asks the provider, which is slow on a busy machine.
        // The provider holds the POST longer than this.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // One caller makes the POST and the others wait, so with 10 callers the count to reach
            // is 9. The POST count shows that the request has arrived; the waiter count shows that
            // nobody is still on the way who could start a second refresh after the release.
            if (tenant.tokenPosts() >= 1 && coordinator.waitingCallers(account.id) == std::size_t(callers - 1))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // This failure does not end the test, so the caller still releases the provider and joins
        // its threads.
        ADD_FAILURE() << "the callers never all waited on one refresh";
    }

    OAuthTenant tenant;
    MailAccount account;
    InMemorySecretStore memory;
};

} // namespace

// The margin includes its limit: with 120 seconds left the token is refreshed, with 121 it is not.
// The cases share one provider, so posts carries the expected running total and a needless or
// missing request shows up in the case that caused it.
TEST_F(OAuthRefresh, RefreshesOnlyWithinTheMarginOrWhenForced) {
    tenant.control("addRefreshToken=rt-initial");
    struct Case {
        const char* situation;
        double expiresIn;
        bool force;
        bool refreshed;
    };
    const Case cases[] = {
        {"expires in 121 seconds", 121, false, false},
        {"expires in 120 seconds", 120, false, true},
        {"expires in 119 seconds", 119, false, true},
        {"already expired", -60, false, true},
        {"fresh but forced", 3600, true, true},
    };
    int posts = 0;
    for (const Case& c : cases) {
        // The vault keeps whole seconds: round so that the margin is not crossed by rounding alone.
        OAuthTokenBundle bundle = expiringBundle();
        const double target = Date::now().secondsSince1970 + c.expiresIn;
        // If now is 1000.4, the 120 second case aims at 1120.4 and is floored to 1120, which
        // leaves 119.6 seconds. The 121 second case aims at 1121.4 and is raised to 1122, which
        // leaves 121.6, so about 1.6 seconds may pass before the margin is reached.
        bundle.expiresAt = Date::fromSecondsSince1970(c.refreshed ? std::floor(target) : std::ceil(target));
        storeBundle(memory, bundle);
        std::string token = OAuthService::validAccessToken(account, memory, c.force);
        if (c.refreshed) {
            ++posts;
            EXPECT_NE(token, "old-access") << c.situation;
            EXPECT_EQ(storedBundle(memory).accessToken, token) << c.situation;
        } else {
            EXPECT_EQ(token, "old-access") << c.situation;
        }
        EXPECT_EQ(tenant.tokenPosts(), posts) << c.situation;
    }
}

TEST_F(OAuthRefresh, ResponseWithoutOptionalFieldsKeepsWhatWasStored) {
    tenant.control("addRefreshToken=rt-initial&email=none&name=none&expiresIn=none");
    storeBundle(memory, expiringBundle());
    const Date before = Date::now();
    OAuthService::validAccessToken(account, memory);
    const Date after = Date::now();
    OAuthTokenBundle stored = storedBundle(memory);
    EXPECT_EQ(stored.refreshToken, "rt-initial");
    EXPECT_EQ(stored.userEmail, "old@example.com");
    EXPECT_EQ(stored.userDisplayName, "Old Name");
    EXPECT_EQ(stored.scope, "mail offline_access");
    // One hour ahead (the vault keeps whole seconds).
    EXPECT_GE(stored.expiresAt.secondsSince1970, std::floor(before.secondsSince1970 + 3600));
    // Dropping the fraction can only lower the stored value, so only the lower bound is floored.
    // With before at 1000.7 the unrounded limit would be 4600.7, and a stored 4600 has to pass.
    EXPECT_LE(stored.expiresAt.secondsSince1970, after.secondsSince1970 + 3600);
    // The custom provider gets the stored scope back unchanged; no secret was set, none is sent.
    Json form = tenant.lastForm();
    EXPECT_EQ(form["grant_type"], "refresh_token");
    EXPECT_EQ(form["client_id"], "client-1");
    EXPECT_EQ(form["refresh_token"], "rt-initial");
    EXPECT_EQ(form["scope"], "mail offline_access");
    EXPECT_FALSE(form.contains("client_secret"));
}

// Calls refreshAccessToken directly, with no vault in between, so the half second of the lifetime
// survives and can be checked without rounding.
TEST_F(OAuthRefresh, RotatedRefreshTokenNewNameAndFractionalLifetime) {
    tenant.control("addRefreshToken=rt-initial&rotate=1&email=none&name=New%20Name&expiresIn=3599.5&scope=granted");
    const Date before = Date::now();
    OAuthTokenBundle refreshed = OAuthService::refreshAccessToken(expiringBundle());
    const Date after = Date::now();
    ASSERT_TRUE(refreshed.refreshToken);
    EXPECT_NE(*refreshed.refreshToken, "rt-initial");
    EXPECT_EQ(refreshed.userDisplayName, "New Name");
    EXPECT_EQ(refreshed.userEmail, "old@example.com");
    EXPECT_EQ(refreshed.scope, "granted");
    EXPECT_GE(refreshed.expiresAt.secondsSince1970, before.secondsSince1970 + 3599.5);
    EXPECT_LE(refreshed.expiresAt.secondsSince1970, after.secondsSince1970 + 3599.5);
    // The old refresh token is gone at the provider: using it again fails.
    EXPECT_EQ(thrownError<OAuthError>([&] { OAuthService::refreshAccessToken(expiringBundle()); }),
              OAuthError::tokenExchangeFailed("unknown refresh token"));
    EXPECT_NO_THROW(OAuthService::refreshAccessToken([&] {
        OAuthTokenBundle next = expiringBundle();
        next.refreshToken = refreshed.refreshToken;
        return next;
    }()));
}

// The scope field is left out for Google, replaced by the canonical scope for Microsoft, and left
// out for a custom endpoint whose stored scope is empty.
// ResponseWithoutOptionalFieldsKeepsWhatWasStored covers a custom endpoint with a scope.
TEST_F(OAuthRefresh, ScopeFieldDependsOnTheEndpointKind) {
    tenant.control("addRefreshToken=rt-initial");
    // The endpoint tests are substring tests, so a query naming the provider's domain counts.
    OAuthTokenBundle google = expiringBundle();
    google.tokenEndpoint = tenant.tokenURL() + "?via=oauth2.googleapis.com";
    OAuthTokenBundle microsoft = expiringBundle();
    microsoft.tokenEndpoint = tenant.tokenURL() + "?via=login.live.com";
    microsoft.scope = "IMAP.AccessAsUser.All profile";
    OAuthTokenBundle customEmpty = expiringBundle();
    customEmpty.scope = "";

    OAuthTokenBundle refreshedGoogle = OAuthService::refreshAccessToken(google);
    EXPECT_FALSE(tenant.lastForm().contains("scope"));
    EXPECT_EQ(refreshedGoogle.scope, google.scope);

    OAuthTokenBundle refreshedMicrosoft = OAuthService::refreshAccessToken(microsoft);
    // The expected text is built from "profile" alone although the bundle also stores
    // IMAP.AccessAsUser.All: that entry must not change what is requested.
    const std::string canonical = OAuthService::canonicalMicrosoftRefreshScope("profile");
    EXPECT_EQ(tenant.lastForm()["scope"], canonical);
    EXPECT_EQ(refreshedMicrosoft.scope, canonical);

    OAuthService::refreshAccessToken(customEmpty);
    EXPECT_FALSE(tenant.lastForm().contains("scope"));
}

TEST_F(OAuthRefresh, FormValuesArePercentEncoded) {
    const std::string secret = "s p&=+é";
    // The control string is a query itself, so its values need encoding too; otherwise the
    // provider would register other values than the bundle sends.
    tenant.control("clientSecret=" + percentEncoded(secret) + "&addRefreshToken=" + percentEncoded("r t+"));
    OAuthTokenBundle bundle = expiringBundle();
    bundle.clientSecret = secret;
    bundle.refreshToken = "r t+";
    EXPECT_NO_THROW(OAuthService::refreshAccessToken(bundle));
    std::string body = tenant.control()["lastBody"].get<std::string>();
    EXPECT_NE(body.find("client_secret=s%20p%26%3D%2B%C3%A9"), std::string::npos) << body;
    EXPECT_NE(body.find("refresh_token=r%20t%2B"), std::string::npos) << body;
    // A plus in a form body is read as a space, so none may appear: spaces go out as %20 and a
    // real plus as %2B.
    EXPECT_EQ(body.find('+'), std::string::npos) << body;
}

TEST_F(OAuthRefresh, ProviderFailuresBecomeTokenExchangeErrors) {
    tenant.control("addRefreshToken=rt-initial");
    struct Case {
        const char* mode;
        std::string message;
    };
    // The messages are compared exactly. An empty 500 reply gives an empty message, a body that is
    // not UTF-8 falls back to the status, and a 200 without an access token is a failure as well.
    const Case cases[] = {
        {"error400", "Token has been revoked <test>"},
        {"error500", "server_error"},
        {"empty500", ""},
        {"notutf8-500", "HTTP 500"},
        {"empty200", "服务器未返回 access_token"},
    };
    for (const Case& c : cases) {
        tenant.control(std::string("tokenMode=") + c.mode);
        storeBundle(memory, expiringBundle());
        EXPECT_EQ(thrownError<OAuthError>([&] { OAuthService::validAccessToken(account, memory); }),
                  OAuthError::tokenExchangeFailed(c.message))
            << c.mode;
        EXPECT_EQ(storedBundle(memory).accessToken, "old-access") << c.mode;
    }
}

TEST_F(OAuthRefresh, TransportFailuresPassThroughUnchanged) {
    OAuthTokenBundle bundle = expiringBundle();
    // Nothing listens on port 1; the certificate does not name 127.0.0.2.
    bundle.tokenEndpoint = "https://127.0.0.1:1/token";
    EXPECT_THROW(OAuthService::refreshAccessToken(bundle), http::HttpError);
    bundle.tokenEndpoint = tenant.tokenURL();
    // The CA file is a setting of the http layer, not of the bundle. With it cleared the
    // provider's certificate has no known issuer, and tlsFailed tells this apart from a provider
    // that cannot be reached.
    http::setCertificateAuthorityFile(std::nullopt);
    try {
        OAuthService::refreshAccessToken(bundle);
        ADD_FAILURE() << "a certificate from an untrusted CA was accepted";
    } catch (const http::HttpError& error) {
        EXPECT_EQ(error.kind(), http::HttpError::Kind::tlsFailed) << error.what();
    }
    // Put back because the setting outlasts this test's bundle. The catch above handles HttpError,
    // so the expected failure still gets here.
    http::setCertificateAuthorityFile(std::filesystem::path(tenant.caFile()));
}

// Holding the reply keeps the first refresh open until the other nine callers have joined it.
// After the release all ten must return the very token that was stored.
TEST_F(OAuthRefresh, ConcurrentCallersShareOneRequestAndItsResult) {
    tenant.control("addRefreshToken=rt-initial&hold=1");
    ObservedStore store(memory);
    storeBundle(memory, expiringBundle());

    constexpr int callers = 10;
    std::vector<std::string> tokens(callers);
    std::barrier start(callers);
    // Declared after the vector and the barrier, so if the test leaves early the threads are
    // joined before the objects they refer to are destroyed.
    std::vector<std::jthread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            tokens[i] = OAuthService::validAccessToken(account, store);
        });
    // The provider holds the one request until every other caller is waiting for it.
    waitUntilAllCallersWait(callers);
    tenant.control("release=1");
    // Destroying a jthread joins it, so every slot has been written before the checks read them.
    threads.clear();

    EXPECT_EQ(tenant.tokenPosts(), 1);
    EXPECT_EQ(store.saves, 1);
    for (const auto& token : tokens) {
        EXPECT_EQ(token, tokens[0]);
        EXPECT_NE(token, "old-access");
    }
    EXPECT_EQ(storedBundle(memory).accessToken, tokens[0]);
}

TEST_F(OAuthRefresh, ConcurrentCallersShareOneFailure) {
    tenant.control("addRefreshToken=rt-initial&hold=1&tokenMode=error400");
    storeBundle(memory, expiringBundle());

    constexpr int callers = 10;
    std::vector<std::optional<OAuthError>> errors(callers);
    std::barrier start(callers);
    std::vector<std::jthread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            errors[i] = thrownError<OAuthError>([&] { OAuthService::validAccessToken(account, memory); });
        });
    waitUntilAllCallersWait(callers);
    tenant.control("release=1");
    threads.clear();

    EXPECT_EQ(tenant.tokenPosts(), 1);
    for (const auto& error : errors)
        EXPECT_EQ(error, OAuthError::tokenExchangeFailed("Token has been revoked <test>"));
    // The coordinator is idle again: the next call tries anew.
    tenant.control("hold=0&tokenMode=ok");
    EXPECT_NE(OAuthService::validAccessToken(account, memory), "old-access");
    // The shared failure and this retry. A remembered failure would have thrown without asking the
    // provider.
    EXPECT_EQ(tenant.tokenPosts(), 2);
}

// The service loads the expiring bundle, the hook runs the child, the child refreshes and saves,
// and only then does the first load return its old secret. The service has to look in the vault
// again before posting, or the provider would see a second POST.
TEST_F(OAuthRefresh, RefreshByAnotherProcessOnTheSameVaultIsReused) {
    tenant.control("addRefreshToken=rt-initial");
    tessary::testing::TemporaryDirectory vaultDirectory("tessary-oauth-vault");
    LocalEncryptedSecretStore vault{vaultDirectory.path()};
    storeBundle(vault, expiringBundle());

    // The other program refreshes between our first look at the vault and our refresh.
    std::string childToken;
    ObservedStore store(vault);
    store.afterFirstLoad = [&] {
        std::string command = std::string(TESSARY_OAUTH_REFRESH_CHILD) + " '" + vaultDirectory.path().string() + "' " +
                              account.id.string() + " '" + tenant.caFile() + "'";
        FILE* child = ::popen(command.c_str(), "r");
        ASSERT_NE(child, nullptr);
        char line[512] = {};
        if (std::fgets(line, sizeof line, child))
            childToken = line;
        // pclose waits for the child, so its refresh is finished before the service goes on. Zero
        // means a normal exit with code 0; the child returns 1 on an exception and 2 on wrong
        // arguments. A failed ASSERT leaves only this lambda, and the test continues with the
        // checks below.
        ASSERT_EQ(::pclose(child), 0);
        while (!childToken.empty() && (childToken.back() == '\n' || childToken.back() == '\r'))
            childToken.pop_back();
    };

    std::string token = OAuthService::validAccessToken(account, store);
    EXPECT_FALSE(childToken.empty());
    EXPECT_EQ(token, childToken);
    EXPECT_EQ(tenant.tokenPosts(), 1); // the child's only
    EXPECT_EQ(store.saves, 0);
}
