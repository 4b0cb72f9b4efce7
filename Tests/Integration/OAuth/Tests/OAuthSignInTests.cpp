// Browser sign-in against the test provider: a plain HTTP client plays the browser, and one
// sign-in runs in headless Chromium.
#include "HeadlessChromium.h"
#include "LoopbackClient.h"
#include "OAuthRig.h"

#include "Platform/Cancellation.h"
#include "Platform/Http.h"
#include "Platform/Url.h"
#include "Auth/OAuthError.h"
#include "Auth/OAuthService.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

using namespace tessary;
using tessary::testing::OAuthTenant;
using tessary::testing::thrownError;

namespace {

// A URL that does not parse gives an empty map, a name without a value gives an empty string, and
// of repeated names the first one wins. Callers index with [], so an absent parameter reads as
// empty too.
std::map<std::string, std::string> queryOf(const std::string& url) {
    std::map<std::string, std::string> items;
    auto parsed = Url::parse(url);
    if (!parsed)
        return items;
    for (const auto& item : parsed->queryItems().value_or(std::vector<UrlQueryItem>{}))
        items.try_emplace(item.name, item.value.value_or(""));
    return items;
}

bool portAcceptsConnections(int port) {
    int fd = tessary::testing::connectToLoopback(static_cast<std::uint16_t>(port));
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// A browser without a window: asks the provider, then follows its redirect to our callback.
// `before` runs first, with the callback base URL and the state, for requests of its own.
class PlainBrowser {
public:
    using Before = std::function<void(const std::string& callbackBase, const std::string& state)>;

    explicit PlainBrowser(Before before = {}) : m_before(std::move(before)) {}
    // The visiting thread writes to members of this object, and destroying a std::thread that is
    // still joinable ends the program, so it is joined first.
    ~PlainBrowser() { join(); }

    std::function<void(const std::string&)> opener() {
        // The visit runs on its own thread because the opener has to return before the sign-in can
        // complete; visiting here would block the caller until its own callback was answered. Use
        // one browser per sign-in: assigning over a thread that is still joinable ends the
        // program.
        return [this](const std::string& url) {
            m_url = url;
            m_thread = std::thread([this, url] { visit(url); });
        };
    }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    const std::string& url() const { return m_url; }
    http::Response callbackResponse() {
        // The sign-in can return while the browser is still reading the page, so the response is
        // complete only after the join.
        join();
        return m_callbackResponse;
    }

private:
    void visit(const std::string& url) {
        try {
            auto query = queryOf(url);
            if (m_before)
                m_before(query["redirect_uri"], query["state"]);
            http::Request request;
            request.url = url;
            request.timeoutSeconds = 15;
            http::Response provider = http::send(request);
            auto location = provider.header("Location");
            // The redirect is followed by hand, with the same request and a new URL. Without one
            // the callback response stays empty, and the test's checks on the page fail.
            if (provider.status != 302 || !location)
                return;
            request.url = *location;
            m_callbackResponse = http::send(request);
        } catch (const std::exception& error) {
            // An exception must not leave the thread function, since that would end the program.
            // Its text goes into the body, where checks that print the page show it.
            m_callbackResponse.body = std::string("browser failed: ") + error.what();
        }
    }

    Before m_before;
    std::string m_url;
    std::thread m_thread;
    http::Response m_callbackResponse;
};

class OAuthSignIn : public ::testing::Test {
protected:
    OAuthSignIn() {
        spec = OAuthProviderCatalog::custom();
        spec.authorizationEndpoint = tenant.authorizeURL();
        spec.tokenEndpoint = tenant.tokenURL();
        spec.scopes = {"openid", "mail.read write"};
        // Spelled in capitals while the requested scope is "mail.read": the sign-in still
        // succeeds, so the comparison ignores case. The error for a missing scope repeats the
        // spelling used here.
        spec.requiredScopes = {"MAIL.READ"};
        spec.extraAuthParams = {{"prompt", "consent"}};
    }

    OAuthTenant tenant;
    OAuthProviderSpec spec;
};

} // namespace

// Client id and secret are passed with blanks around them. The id must reach the provider as
// "client-1" and the secret as "top secret": outer blanks go, the inner one stays. A secret sent
// untrimmed would differ from the one registered in the line below.
TEST_F(OAuthSignIn, CompletesWithPkceAndClientSecret) {
    tenant.control("clientSecret=top%20secret&email=someone%40example.com&name=Some%20One");
    PlainBrowser browser;
    OAuthTokenBundle bundle =
        OAuthService::authorizeInBrowser(spec, "  client-1 \n", " top secret ", "someone@example.com", 30, browser.opener());

    auto query = queryOf(browser.url());
    EXPECT_EQ(query["client_id"], "client-1");
    EXPECT_EQ(query["response_type"], "code");
    EXPECT_TRUE(query["redirect_uri"].starts_with("http://127.0.0.1:")) << query["redirect_uri"];
    EXPECT_TRUE(query["redirect_uri"].ends_with("/callback")) << query["redirect_uri"];
    EXPECT_EQ(query["scope"], "openid mail.read write");
    EXPECT_EQ(query["state"].size(), 32u);
    // An S256 challenge is a 32 byte SHA-256 digest in Base64url without padding: 256 bits at 6
    // bits a character need 43 characters.
    EXPECT_EQ(query["code_challenge"].size(), 43u);
    EXPECT_EQ(query["code_challenge_method"], "S256");
    EXPECT_EQ(query["login_hint"], "someone@example.com");
    EXPECT_EQ(query["prompt"], "consent");
    // queryOf returns decoded values, so the raw URL is searched to see that spaces travel as %20
    // and not as a plus.
    EXPECT_NE(browser.url().find("scope=openid%20mail.read%20write&"), std::string::npos) << browser.url();
    // The parameters in their fixed order, the extra ones last.
    std::vector<std::string> names;
    for (const auto& item : Url::parse(browser.url())->queryItems().value_or(std::vector<UrlQueryItem>{}))
        names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{"client_id", "response_type", "redirect_uri", "scope", "state",
                                               "code_challenge", "code_challenge_method", "login_hint", "prompt"}));

    http::Response page = browser.callbackResponse();
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body.size(), 677u);

    EXPECT_FALSE(bundle.accessToken.empty());
    EXPECT_TRUE(bundle.refreshToken);
    EXPECT_EQ(bundle.tokenEndpoint, tenant.tokenURL());
    EXPECT_EQ(bundle.clientId, "client-1");
    EXPECT_EQ(bundle.clientSecret, "top secret");
    EXPECT_EQ(bundle.scope, "openid mail.read write");
    EXPECT_EQ(bundle.userEmail, "someone@example.com");
    EXPECT_EQ(bundle.userDisplayName, "Some One");
    EXPECT_GT(bundle.expiresAt, Date::now().addingSeconds(3000));

    Json form = tenant.lastForm();
    EXPECT_EQ(form["grant_type"], "authorization_code");
    // OAuth requires the token request to repeat the redirect URI of the authorization request,
    // including the port chosen for this sign-in.
    EXPECT_EQ(form["redirect_uri"], query["redirect_uri"]);
    EXPECT_EQ(form["code_verifier"].get<std::string>().size(), 64u);
    EXPECT_EQ(tenant.tokenPosts(), 1);
}

TEST_F(OAuthSignIn, StrayRequestsDoNotEndTheSignIn) {
    std::vector<long> strayStatuses;
    PlainBrowser browser([&](const std::string& callbackBase, const std::string& state) {
        auto parts = http::parseURL(callbackBase);
        const std::string origin = "http://127.0.0.1:" + std::to_string(parts->port.value_or(0));
        for (const std::string& target : std::vector<std::string>{"/favicon.ico", "/elsewhere?code=c&state=" + state,
                                          "/callback?code=c&state=not-the-state", "/callback?code=c"}) {
            http::Request request;
            request.url = origin + target;
            request.timeoutSeconds = 10;
            strayStatuses.push_back(http::send(request).status);
        }
        http::Request post;
        post.method = "POST";
        post.url = origin + "/callback?code=c&state=" + state;
        post.timeoutSeconds = 10;
        strayStatuses.push_back(http::send(post).status);
    });
    OAuthTokenBundle bundle = OAuthService::authorizeInBrowser(spec, "client-1", std::nullopt, std::nullopt, 30, browser.opener());
    EXPECT_FALSE(bundle.accessToken.empty());
    // The unknown paths give 404, even with the right state. On the callback path a wrong state, a
    // missing state and a POST with the right state each give 400. None of them may use up the
    // sign-in, which the real redirect completes afterwards.
    EXPECT_EQ(strayStatuses, (std::vector<long>{404, 404, 400, 400, 400}));
    EXPECT_EQ(browser.callbackResponse().status, 200);
    // The stray code "c" never reached the provider.
    EXPECT_EQ(tenant.tokenPosts(), 1);
}

// The provider's text is thrown unchanged but escaped in the page, so its angle brackets cannot
// become markup. The browser still gets status 200, and no code is exchanged.
TEST_F(OAuthSignIn, DenialAtTheProviderIsShownAndThrown) {
    tenant.control("authorizeError=access_denied");
    PlainBrowser browser;
    EXPECT_EQ(thrownError<OAuthError>([&] {
                  OAuthService::authorizeInBrowser(spec, "client-1", std::nullopt, std::nullopt, 30, browser.opener());
              }),
              OAuthError::authorizationDenied("The user said <no>"));
    http::Response page = browser.callbackResponse();
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<p>The user said &lt;no&gt;</p>"), std::string::npos) << page.body;
    EXPECT_EQ(tenant.tokenPosts(), 0);
}

// In these cases the callback succeeds and the sign-in fails later, in the token exchange or the
// scope check. The browser page and the thrown error therefore disagree, as expected.
TEST_F(OAuthSignIn, FailuresAfterTheCodeArrived) {
    struct Case {
        const char* situation;
        std::string control;
        OAuthError expected;
    };
    const Case cases[] = {
        {"required scope not granted", "scope=openid%20mail.write", OAuthError::missingRequiredScope("MAIL.READ")},
        {"token endpoint refuses", "tokenMode=error400", OAuthError::tokenExchangeFailed("Token has been revoked <test>")},
        {"client secret wrong", "clientSecret=other", OAuthError::tokenExchangeFailed("client secret mismatch")},
    };
    for (const Case& c : cases) {
        // The reset comes first so that one case's setting does not reach the next, where a
        // leftover narrow scope or token mode could cause the wrong error.
        tenant.control("reset=1&" + c.control);
        PlainBrowser browser;
        EXPECT_EQ(thrownError<OAuthError>([&] {
                      OAuthService::authorizeInBrowser(spec, "client-1", "secret", std::nullopt, 30, browser.opener());
                  }),
                  c.expected)
            << c.situation;
        // The browser already showed success: the code had arrived.
        EXPECT_EQ(browser.callbackResponse().body.size(), 677u) << c.situation;
    }
}

// The opener only notes the URL, so no callback ever comes and the one second limit ends the wait.
// The port is taken from the redirect URI in that URL, and connecting to it afterwards must fail.
TEST_F(OAuthSignIn, TimeoutClosesThePort) {
    std::string url;
    auto neverVisits = [&](const std::string& opened) { url = opened; };
    EXPECT_EQ(thrownError<OAuthError>([&] {
                  OAuthService::authorizeInBrowser(spec, "client-1", std::nullopt, std::nullopt, 1, neverVisits);
              }),
              OAuthError::timeout());
    auto redirect = http::parseURL(queryOf(url)["redirect_uri"]);
    ASSERT_TRUE(redirect && redirect->port);
    EXPECT_FALSE(portAcceptsConnections(*redirect->port));
}

TEST_F(OAuthSignIn, StoppingTheCallerClosesThePort) {
    std::stop_source stop;
    std::string url;
    std::jthread canceller;
    auto opener = [&](const std::string& opened) {
        url = opened;
        // The stop comes from another thread, because the opener has to return before the sign-in
        // can wait for its callback. The delay gives it time to get there. The thread object lives
        // outside the opener, whose return would otherwise join it and use up the delay.
        canceller = std::jthread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop.request_stop();
        });
    };
    // The 60 second limit is far beyond the 200 ms delay, and a timeout would throw OAuthError
    // instead, which this check does not accept.
    EXPECT_THROW(OAuthService::authorizeInBrowser(spec, "client-1", std::nullopt, std::nullopt, 60, opener, stop.get_token()),
                 CancellationError);
    auto redirect = http::parseURL(queryOf(url)["redirect_uri"]);
    ASSERT_TRUE(redirect && redirect->port);
    EXPECT_FALSE(portAcceptsConnections(*redirect->port));
}

TEST_F(OAuthSignIn, HeadlessChromiumSignsInThroughLocalhost) {
    tessary::testing::HeadlessChromium chromium(tenant.caFile());
    ASSERT_TRUE(chromium.ready()) << "certutil could not prepare the NSS database";
    tenant.control("email=chromium%40example.com");
    // Like Microsoft: the redirect names localhost, which the browser may reach over ::1.
    spec.redirectHost = "localhost";
    OAuthTokenBundle bundle = OAuthService::authorizeInBrowser(spec, "client-1", std::nullopt, "chromium@example.com", 90,
                                                               [&](const std::string& url) { chromium.open(url); });
    EXPECT_EQ(bundle.userEmail, "chromium@example.com");
    EXPECT_FALSE(bundle.accessToken.empty());
    std::string dom = chromium.finish(std::chrono::seconds(45));
    // Looks for the success heading in the page as Chromium rendered it, which shows that the
    // redirect to localhost reached the callback listener.
    EXPECT_NE(dom.find("授权成功"), std::string::npos) << "[" << dom << "]";
}
