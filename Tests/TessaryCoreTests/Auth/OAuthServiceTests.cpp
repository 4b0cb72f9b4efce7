// OAuthService rules that need no provider: scopes, endpoint kinds, refusals before any request,
// and the token found in the secret store.
#include "Models/MailAccount.h"
#include "Platform/Cancellation.h"
#include "Platform/Http.h"
#include "Auth/OAuthError.h"
#include "Auth/OAuthProvider.h"
#include "Auth/OAuthService.h"
#include "Storage/InMemorySecretStore.h"
#include "Protocols/IMAPError.h"
#include "Protocols/TransportError.h"
#include "Storage/KeychainError.h"
#include "Storage/MailStoreError.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace tessary;
using tessary::testing::thrownError;

namespace {

// The five scopes stand in catalogue order with single spaces between them, because the tests
// compare whole strings. The space that ends the first literal separates the last two scopes.
const std::string kMicrosoftFive = "offline_access openid email https://outlook.office.com/IMAP.AccessAsUser.All "
                                   "https://outlook.office.com/SMTP.Send";

// The expiry is relative to now, and a negative value gives a bundle that has already expired. The
// endpoint passes the URL check, so code that wrongly starts a refresh fails on the connection
// instead of being refused for its configuration.
OAuthTokenBundle bundleExpiringIn(double seconds, std::optional<std::string> refreshToken = "rt") {
    return OAuthTokenBundle{.accessToken = "stored-token",
                            .refreshToken = std::move(refreshToken),
                            .expiresAt = Date::now().addingSeconds(seconds),
                            .tokenEndpoint = "https://127.0.0.1:1/token",
                            .clientId = "cid",
                            .clientSecret = std::nullopt,
                            .scope = "mail",
                            .userEmail = std::nullopt,
                            .userDisplayName = std::nullopt};
}

MailAccount accountWithId() {
    MailAccount account;
    account.id = Uuid::random();
    return account;
}

} // namespace

// The result is the fixed five followed by whatever else the existing scope held. In the first
// case the two bare permission names are dropped and "openid" is already among the five, so only
// "profile" is added. Comparison ignores case, and tabs and newlines separate scopes just as
// spaces do.
TEST(OAuthService, MicrosoftScopesAlwaysStartWithTheCatalogueFive) {
    struct Case {
        const char* situation;
        std::string existing;
        std::string expected;
    };
    const Case cases[] = {
        {"bare permission names dropped", "IMAP.AccessAsUser.All SMTP.Send profile openid", kMicrosoftFive + " profile"},
        {"empty", "", kMicrosoftFive},
        {"duplicate in other case keeps the first spelling", "Profile profile", kMicrosoftFive + " Profile"},
        {"catalogue scopes in other case not repeated", "OPENID https://outlook.office.com/imap.accessasuser.all\t\n x",
         kMicrosoftFive + " x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OAuthService::canonicalMicrosoftRefreshScope(c.existing), c.expected) << c.situation;
}

TEST(OAuthService, RequiredScopesIgnoreCaseAndTrailingSlashes) {
    const std::vector<std::string> gmail{"https://mail.google.com/"};
    EXPECT_FALSE(thrownError<OAuthError>([&] { OAuthService::validateRequiredScopes("openid HTTPS://MAIL.GOOGLE.COM", gmail); }));
    EXPECT_FALSE(thrownError<OAuthError>([&] { OAuthService::validateRequiredScopes("https://mail.google.com//", gmail); }));
    EXPECT_FALSE(thrownError<OAuthError>([] { OAuthService::validateRequiredScopes("", {}); }));
    // The error names the scope as the requirement spells it, trailing slash included, not in the
    // form used for comparing.
    EXPECT_EQ(thrownError<OAuthError>([&] { OAuthService::validateRequiredScopes("", gmail); }),
              OAuthError::missingRequiredScope("https://mail.google.com/"));
    const auto& microsoft = OAuthProviderCatalog::microsoft().requiredScopes;
    // Only the first missing scope is reported, in the order of the required list. With IMAP
    // granted that is SMTP; with neither granted, as in the next check, it is IMAP.
    EXPECT_EQ(thrownError<OAuthError>([&] {
                  OAuthService::validateRequiredScopes("https://outlook.office.com/IMAP.AccessAsUser.All openid", microsoft);
              }),
              OAuthError::missingRequiredScope("https://outlook.office.com/SMTP.Send"));
    EXPECT_EQ(thrownError<OAuthError>([&] { OAuthService::validateRequiredScopes("openid", microsoft); }),
              OAuthError::missingRequiredScope("https://outlook.office.com/IMAP.AccessAsUser.All"));
}

TEST(OAuthService, EndpointKindsFollowTheCatalogueHosts) {
    EXPECT_TRUE(OAuthService::isMicrosoftEndpoint(OAuthProviderCatalog::microsoft().tokenEndpoint));
    EXPECT_TRUE(OAuthService::isMicrosoftEndpoint("https://LOGIN.LIVE.COM/oauth20_token.srf"));
    EXPECT_TRUE(OAuthService::isGoogleEndpoint(OAuthProviderCatalog::google().tokenEndpoint));
    // The provider's name stands only in the path here. The decision must rest on the host, or
    // this address would count as Google's.
    EXPECT_FALSE(OAuthService::isGoogleEndpoint("https://login.live.com/googleapis.com"));
    EXPECT_FALSE(OAuthService::isMicrosoftEndpoint("https://auth.example.com/token"));
    EXPECT_FALSE(OAuthService::isGoogleEndpoint("https://auth.example.com/token"));
}

TEST(OAuthService, InsecureOrMalformedEndpointsAreRefusedBeforeAnyRequest) {
    struct Case {
        const char* endpoint;
        bool allowed;
    };
    const Case cases[] = {
        {"https://auth.example.com/token", true},   {"http://127.0.0.1:8080/token", true},
        {"http://localhost:8080/token", true},      {"http://[::1]:8080/token", true},
        {"http://auth.example.com/token", false},   {"http://127.0.0.1.example.com/token", false},
        {"ftp://auth.example.com/token", false},    {"not a url", false},
        {"", false},                                {"https://", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(http::isSecureOrLoopbackURL(c.endpoint), c.allowed) << c.endpoint;

    for (const char* endpoint : {"http://auth.example.com/token", "not a url", "ftp://auth.example.com/token"}) {
        // The error carries the endpoint exactly as given. Getting this error and not a transport
        // failure shows that the check runs before the request.
        EXPECT_EQ(thrownError<OAuthError>([&] { OAuthService::postForm(endpoint, {{"a", "b"}}); }),
                  OAuthError::invalidConfiguration(endpoint));
        // The bundle keeps its "rt" refresh token, so the refusal can come only from the endpoint
        // and not from a missing refresh token.
        OAuthTokenBundle bundle = bundleExpiringIn(-1);
        bundle.tokenEndpoint = endpoint;
        EXPECT_EQ(thrownError<OAuthError>([&] { OAuthService::refreshAccessToken(bundle); }),
                  OAuthError::invalidConfiguration(endpoint));
    }

    OAuthProviderSpec custom = OAuthProviderCatalog::custom();
    custom.authorizationEndpoint = "http://auth.example.com/authorize";
    custom.tokenEndpoint = "https://auth.example.com/token";
    // The callback stands in for opening the browser. The flag is checked once at the end, so it
    // covers both sign-in attempts.
    bool opened = false;
    auto open = [&](const std::string&) { opened = true; };
    EXPECT_EQ(thrownError<OAuthError>([&] { OAuthService::authorizeInBrowser(custom, "cid", std::nullopt, std::nullopt, 5, open); }),
              OAuthError::invalidConfiguration("http://auth.example.com/authorize"));
    // Now only the token endpoint is insecure. It has to be refused before the browser opens, or
    // the user would approve a sign-in whose code could not be exchanged.
    custom.authorizationEndpoint = "https://auth.example.com/authorize";
    custom.tokenEndpoint = "http://auth.example.com/token";
    EXPECT_EQ(thrownError<OAuthError>([&] { OAuthService::authorizeInBrowser(custom, "cid", std::nullopt, std::nullopt, 5, open); }),
              OAuthError::invalidConfiguration("http://auth.example.com/token"));
    EXPECT_FALSE(opened);
}

TEST(OAuthService, SignInNeedsAClientIdAndBothEndpoints) {
    bool opened = false;
    auto open = [&](const std::string&) { opened = true; };
    // Google's spec has both endpoints, so the client id is the only thing wrong. An id made of
    // whitespace counts as not filled in.
    EXPECT_EQ(thrownError<OAuthError>([&] {
                  OAuthService::authorizeInBrowser(OAuthProviderCatalog::google(), " \n", std::nullopt, std::nullopt, 5, open);
              }),
              OAuthError::invalidConfiguration("请先填写 OAuth Client ID"));
    EXPECT_EQ(thrownError<OAuthError>([&] {
                  // The client id is valid here, so the check reaches the custom spec's blank
                  // endpoints.
                  OAuthService::authorizeInBrowser(OAuthProviderCatalog::custom(), "cid", std::nullopt, std::nullopt, 5, open);
              }),
              OAuthError::invalidConfiguration("请完整填写授权端点与 Token 端点"));
    EXPECT_FALSE(opened);
}

TEST(OAuthService, FreshStoredTokenIsReturnedWithoutRequest) {
    InMemorySecretStore store;
    MailAccount account = accountWithId();
    // The endpoint is unreachable: any request would fail.
    store.savePassword(bundleExpiringIn(3600).encodedString(), account.id);
    EXPECT_EQ(OAuthService::validAccessToken(account, store), "stored-token");
    // 125 seconds lies just above the 120-second expiry margin, which leaves five seconds for a
    // slow run before the token would count as expiring.
    store.savePassword(bundleExpiringIn(125).encodedString(), account.id);
    EXPECT_EQ(OAuthService::validAccessToken(account, store), "stored-token");
}

TEST(OAuthService, MissingOrUnusableBundles) {
    InMemorySecretStore store;
    MailAccount account = accountWithId();
    EXPECT_EQ(thrownError<OAuthError>([&] { OAuthService::validAccessToken(account, store); }), OAuthError::missingTokenBundle());
    // Text that does not decode as a bundle gives the same error as an empty store, so an account
    // saved with an ordinary password is reported as having no token.
    store.savePassword("an app password", account.id);
    EXPECT_EQ(thrownError<OAuthError>([&] { OAuthService::validAccessToken(account, store); }), OAuthError::missingTokenBundle());

    // An absent refresh token and an empty one must be treated alike.
    for (std::optional<std::string> refreshToken : {std::optional<std::string>(), std::optional<std::string>("")}) {
        // 60 seconds is inside the 120-second margin, so the stored token cannot be returned as it
        // is and a refresh is needed.
        store.savePassword(bundleExpiringIn(60, refreshToken).encodedString(), account.id);
        EXPECT_EQ(thrownError<OAuthError>([&] { OAuthService::validAccessToken(account, store); }), OAuthError::missingRefreshToken());
        // A direct refresh does not look at the expiry: this bundle is good for an hour and still
        // fails for want of a refresh token.
        EXPECT_EQ(thrownError<OAuthError>([&] { OAuthService::refreshAccessToken(bundleExpiringIn(3600, refreshToken)); }),
                  OAuthError::missingRefreshToken());
    }
    // A failed refresh leaves the stored bundle as it was.
    EXPECT_EQ(OAuthTokenBundle::decode(*store.loadPassword(account.id))->accessToken, "stored-token");
}

TEST(OAuthService, TokenUserEmailNeedsAnAddress) {
    InMemorySecretStore store;
    MailAccount account = accountWithId();
    // With nothing stored the answer is empty, whereas validAccessToken throws in the same
    // situation.
    EXPECT_EQ(OAuthService::tokenUserEmail(account, store), std::nullopt);
    OAuthTokenBundle bundle = bundleExpiringIn(3600);
    bundle.userEmail = " \tuser@example.com \n";
    store.savePassword(bundle.encodedString(), account.id);
    EXPECT_EQ(OAuthService::tokenUserEmail(account, store), "user@example.com");
    // This text has no "@", so it is not passed on as an address.
    bundle.userEmail = "username-only";
    store.savePassword(bundle.encodedString(), account.id);
    EXPECT_EQ(OAuthService::tokenUserEmail(account, store), std::nullopt);
}

namespace {

// Runs `callers` refreshes of one account at once; the one running the operation throws `failure`
// once every other caller waits on it. Returns the address and the text of what each caller caught.
template <typename E>
std::vector<std::pair<const void*, std::string>> failuresCaughtByConcurrentCallers(const E& failure, int callers) {
    OAuthService::RefreshCoordinator coordinator;
    const Uuid id = Uuid::random();
    // Each slot starts as a null pointer with empty text and stays so if that caller's refresh
    // returns without throwing.
    std::vector<std::pair<const void*, std::string>> caught(callers);
    std::mutex mutex;
    std::condition_variable allCaught;
    int caughtCount = 0;
    std::vector<std::jthread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            try {
                coordinator.refresh(id, [&]() -> OAuthTokenBundle {
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    // With 6 callers this waits until 5 are queued. Failing earlier would let late
                    // callers start a refresh of their own, and the test would no longer show one
                    // failure reaching many waiters. The deadline makes a caller that never joins
                    // end in a failed check, not a hang.
                    while (coordinator.waitingCallers(id) < std::size_t(callers - 1) &&
                           std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    throw failure;
                });
            } catch (const E& error) {
                // Every caller holds what it caught until all have caught, so no address is reused.
                std::unique_lock lock(mutex);
                // Each thread writes its own slot, but the count is shared, so both are updated
                // under the mutex.
                caught[i] = {&error, error.what()};
                ++caughtCount;
                allCaught.notify_all();
                // Waiting releases the mutex so the other callers can record theirs. The predicate
                // also covers the last caller, which finds the count complete and does not sleep.
                allCaught.wait_for(lock, std::chrono::seconds(30), [&] { return caughtCount == callers; });
            }
        });
    // Destroying a jthread joins it, so every slot is final before the vector is returned.
    threads.clear();
    return caught;
}

// Rethrowing one shared exception object could give several threads the same address. The set
// would then hold fewer than 6 entries and the last check would fail.
template <typename E> void expectOwnCopies(const E& failure) {
    constexpr int callers = 6;
    auto caught = failuresCaughtByConcurrentCallers(failure, callers);
    std::set<const void*> objects;
    for (const auto& [object, text] : caught) {
        EXPECT_NE(object, nullptr) << "a caller did not catch the failure's type";
        EXPECT_EQ(text, failure.what());
        // The exceptions are gone by now, so the addresses may be compared but not followed.
        objects.insert(object);
    }
    EXPECT_EQ(objects.size(), std::size_t(callers));
}

} // namespace

// The helper is instantiated once for each error type and catches by that type, so a copy that
// lost its concrete type or its text would not pass.
TEST(RefreshCoordinator, ConcurrentWaitersEachCatchTheirOwnCopyOfTheFailure) {
    expectOwnCopies(OAuthError::tokenExchangeFailed("invalid_grant"));
    expectOwnCopies(http::HttpError(http::HttpError::Kind::timeout, "timed out"));
    expectOwnCopies(KeychainError::vaultEncryptionFailed());
    // Kinds the refresh does not throw itself are copied all the same.
    expectOwnCopies(TransportError::timeout());
    expectOwnCopies(IMAPError::commandFailed("A1 NOOP", "NO busy"));
    expectOwnCopies(MailStoreError::executionFailed("disk I/O error"));
    expectOwnCopies(CancellationError());
}
