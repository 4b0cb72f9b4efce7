// The password and OAuth blocks by provider and client choice, the remembered own client, a
// failed re-authorisation, what a finished sign-in fills in, and the OAuth block's screenshots.
#include "AccountSignInFixture.h"

#include "ScreenshotChecks.h"

#include "ViewModels/RememberedOAuthClient.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/ModernInputField.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <chrono>
#include <set>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// ModernInputField wraps a line edit, and the placeholder sits on that inner widget.
QString placeholder(ModernInputField* field) { return field->lineEdit()->placeholderText(); }

// Goes through three provider descriptions in one sheet: Microsoft takes an id, Google an id and a
// secret, a custom one endpoints and scopes as well. Since the same widgets are reused, a switch
// also has to hide what the previous provider showed.
TEST_F(AccountSignInTest, OAuthBlockShowsTheClientFieldsTheProviderTakes) {
    open();
    // The built-in clients come with the build's settings; without them the own client is the only one.
    form->pickPreset(ProviderCatalog::preset("outlook"));
    EXPECT_TRUE(section->oauthBlock()->isVisible());
    EXPECT_FALSE(section->passwordBlock()->isVisible());
    EXPECT_EQ(section->signInLabel()->text(), QStringLiteral("前往微软浏览器一键授权登录"));
    // Whether a Microsoft client is built in depends on how the program was built, so the
    // expectations hang on this flag and the test holds for either build.
    const bool builtIn = OAuthProviderCatalog::microsoft().hasBuiltInClient();
    EXPECT_EQ(section->clientSettings()->isVisible(), !builtIn);
    EXPECT_EQ(section->builtInClientRow()->isVisible(), builtIn);
    // With a built-in client the sign-in can start at once. Without one the own client id is
    // needed, and it is still empty.
    EXPECT_EQ(section->signInButton()->isEnabled(), builtIn);
    if (builtIn) section->customClientButton()->click();
    // Without a built-in client the own one is used anyway, so the value of the flag does not
    // matter then.
    EXPECT_TRUE(form->useCustomOAuthClient() || !builtIn);

    // The user's own Microsoft client: an id, no secret (that description takes none).
    EXPECT_TRUE(section->clientSettings()->isVisible());
    EXPECT_FALSE(section->clientSecretSettings()->isVisible());
    EXPECT_FALSE(section->customEndpointSettings()->isVisible());
    EXPECT_FALSE(section->builtInClientRow()->isVisible());
    // The button has two jobs: it leads back to the built-in client where there is one, and
    // otherwise opens the guide to getting an id.
    EXPECT_EQ(section->clientToggleButton()->text(), builtIn ? QStringLiteral("使用内置应用") : QStringLiteral("免费获取 Client ID"));
    EXPECT_EQ(placeholder(section->clientIdField()), QStringLiteral("粘贴微软 Entra ID 应用的 Client ID（如 3a4b5c...）"));
    EXPECT_FALSE(section->signInButton()->isEnabled()) << "an empty own client id cannot sign in";
    // Typed into the widget, not set on the form, so the path from field to form is checked too.
    QTest::keyClicks(section->clientIdField()->lineEdit(), QStringLiteral("my-app"));
    EXPECT_EQ(form->oauthClientId(), QStringLiteral("my-app"));
    EXPECT_TRUE(section->signInButton()->isEnabled());
    if (builtIn) {
        // Back to the built-in client: the typed id stays in the form.
        section->clientToggleButton()->click();
        EXPECT_FALSE(form->useCustomOAuthClient());
        EXPECT_FALSE(section->clientSettings()->isVisible());
        EXPECT_EQ(form->oauthClientId(), QStringLiteral("my-app"));
    }

    // Google's own client takes a secret as well.
    form->pickPreset(ProviderCatalog::preset("gmail"));
    // Set directly, so the Google part runs the same way with or without a built-in Google client.
    form->setUseCustomOAuthClient(true);
    EXPECT_TRUE(section->clientSecretSettings()->isVisible());
    EXPECT_FALSE(section->customEndpointSettings()->isVisible());
    EXPECT_EQ(placeholder(section->clientSecretField()), QStringLiteral("粘贴 OAuth Client Secret（如 GOCSPX-...）"));
    EXPECT_EQ(placeholder(section->clientIdField()), QStringLiteral("粘贴 OAuth 桌面应用的 Client ID"));

    // A custom provider: id, secret, endpoints and scopes; the guide button toggles the guide.
    form->pickPreset(ProviderCatalog::preset("custom"));
    form->setAuthMethod(AuthMethod::oauth2);
    EXPECT_TRUE(section->clientSettings()->isVisible());
    EXPECT_TRUE(section->clientSecretSettings()->isVisible());
    EXPECT_TRUE(section->customEndpointSettings()->isVisible());
    EXPECT_EQ(section->signInLabel()->text(), QStringLiteral("打开浏览器完成 OAuth 2.0 登录"));
    EXPECT_EQ(section->clientToggleButton()->text(), QStringLiteral("免费获取 Client ID"));
    // No built-in client exists for a custom provider, so here the button opens and closes the
    // guide.
    section->clientToggleButton()->click();
    EXPECT_TRUE(form->showAuthGuide());
    EXPECT_EQ(section->clientToggleButton()->text(), QStringLiteral("收起申请步骤"));
    // The field already holds "offline_access" and the keys are added at its end, which gives
    // "offline_access mail".
    QTest::keyClicks(section->scopesField()->lineEdit(), QStringLiteral(" mail"));
    EXPECT_EQ(form->customScopes(), QStringLiteral("offline_access mail"));
}

TEST_F(AccountSignInTest, PasswordBlockNamesWhatToPasteByPresetAndMode) {
    open();
    form->pickPreset(ProviderCatalog::preset("qq"));
    // The texts below follow from this property of the preset, so a changed catalog fails here
    // with a clear cause.
    ASSERT_TRUE(ProviderCatalog::preset("qq").requiresAppPassword);
    EXPECT_TRUE(section->passwordBlock()->isVisible());
    EXPECT_FALSE(section->oauthBlock()->isVisible());
    EXPECT_EQ(section->passwordLabel()->text(), QStringLiteral("授权码 / 专用密码"));
    EXPECT_TRUE(section->passwordGuideButton()->isVisible());
    EXPECT_EQ(section->passwordGuideButton()->text(), QStringLiteral("如何获取授权码？"));
    EXPECT_EQ(placeholder(section->passwordField()), QStringLiteral("粘贴邮箱网页端生成的客户端授权码"));
    section->passwordGuideButton()->click();
    EXPECT_TRUE(form->showAuthGuide());
    EXPECT_EQ(section->passwordGuideButton()->text(), QStringLiteral("收起指引"));
    QTest::keyClicks(section->passwordField()->lineEdit(), QStringLiteral(" code "));
    EXPECT_EQ(form->password(), QStringLiteral(" code ")) << "a password is kept as typed";

    form->pickPreset(ProviderCatalog::preset("custom"));
    EXPECT_EQ(section->passwordLabel()->text(), QStringLiteral("邮箱密码"));
    EXPECT_FALSE(section->passwordGuideButton()->isVisible());
    EXPECT_EQ(placeholder(section->passwordField()), QStringLiteral("请输入邮箱登录密码"));

    // With a stored account a blank password has a meaning, and the placeholder has to say so: the
    // saved one stays in use.
    MailAccount stored;
    stored.id = Uuid::random();
    stored.providerId = "qq";
    stored.emailAddress = "someone@qq.com";
    open(stored);
    form->loadInitialState();
    EXPECT_EQ(placeholder(section->passwordField()), QStringLiteral("留空则继续沿用当前加密凭据库中的密码"));
}

TEST_F(AccountSignInTest, TheOwnClientIsRememberedPerProviderForTheNextSheet) {
    open();
    form->pickPreset(ProviderCatalog::preset("custom"));
    form->setAuthMethod(AuthMethod::oauth2);
    // The blanks and the line break must not be remembered: "  my-client \n" has to come back as
    // "my-client".
    form->setOauthClientId(QStringLiteral("  my-client \n"));
    form->setOauthClientSecret(QStringLiteral("my-secret"));
    // No endpoints: the sign-in fails at once, but the client was remembered before it ran.
    section->signInButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !form->isAuthorizingOAuth(); }));
    EXPECT_EQ(form->oauthError(), QStringLiteral("OAuth 配置无效：请完整填写授权端点与 Token 端点"));
    EXPECT_TRUE(section->errorLine()->isVisible());
    EXPECT_EQ(section->errorLine()->text(), *form->oauthError());

    // The preference key ends in the id of the provider description, not that of the preset, which
    // is why another preset can find it below.
    EXPECT_EQ(QSettings().value(QStringLiteral("tessary.oauth.clientId.custom")).toString(), QStringLiteral("my-client"));
    // The secret lives in the vault under its provider's own key, nowhere in the preferences.
    const auto key = rememberedOAuthClientSecretKey("custom");
    // The key is optional, so it is checked before it is dereferenced.
    ASSERT_TRUE(key);
    EXPECT_EQ(secrets->loadPassword(*key), "my-secret");
    // All preferences are searched, not just the expected one, so a secret written under any other
    // name would be found as well.
    for (const QString& name : QSettings().allKeys())
        EXPECT_FALSE(QSettings().value(name).toString().contains(QStringLiteral("my-secret"))) << name.toStdString();

    // Another sheet: a preset of the custom description gets the same client.
    open();
    form->pickPreset(ProviderCatalog::preset("sina"));
    EXPECT_EQ(form->oauthClientId(), QStringLiteral("my-client"));
    // The id is there at once, but the secret arrives later from the vault and has to be waited
    // for.
    EXPECT_TRUE(waitUntil([&] { return form->oauthClientSecret() == QStringLiteral("my-secret"); }));
    // Nothing remembered for Microsoft: the fields keep what they hold.
    form->pickPreset(ProviderCatalog::preset("outlook"));
    // A lookup that wrongly cleared the fields could finish late too, so it gets time to do its
    // damage before the check.
    QTest::qWait(200);
    EXPECT_EQ(form->oauthClientId(), QStringLiteral("my-client"));
    EXPECT_EQ(form->oauthClientSecret(), QStringLiteral("my-secret"));
}

// Reads the request from the URL the sign-in hands to the browser. Surrounding blanks are cut from
// the client id and the address, and an empty address leaves login_hint out altogether instead of
// sending it empty.
TEST_F(AccountSignInTest, SignInAsksWithTheTrimmedClientAndAddress) {
    const struct {
        const char* typed;
        std::optional<QString> hint;
    } cases[] = {{" someone@example.com \n", QStringLiteral("someone@example.com")}, {"", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        open();
        // Marks the preset as chosen by hand, so that the address set below does not switch the
        // provider.
        form->setManualPresetOverride(true);
        useCustomProvider("https://127.0.0.1:9/authorize", "https://127.0.0.1:9/token", QStringLiteral(" client-7\t"));
        form->setEmailAddress(QString::fromUtf8(c.typed));
        // The list outlives a round; without this the second round would read the first one's URL.
        openedURLs.clear();
        section->signInButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !openedURLs.empty(); }));
        const QUrlQuery query(openedURLs.front());
        EXPECT_EQ(query.queryItemValue(QStringLiteral("client_id")), QStringLiteral("client-7"));
        EXPECT_EQ(query.hasQueryItem(QStringLiteral("login_hint")), c.hint.has_value());
        if (c.hint) {
            // Decoded fully because characters such as "@" may be percent-encoded in the query.
            EXPECT_EQ(query.queryItemValue(QStringLiteral("login_hint"), QUrl::FullyDecoded), *c.hint);
        }
        // The browser has to be sent back to this machine, where the sign-in waits for the answer.
        EXPECT_TRUE(QUrl(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).host() == QStringLiteral("127.0.0.1"));
        dialog.reset();
    }
}

// The key has to come out the same on every call, or a secret saved by one sheet could not be
// found by the next.
TEST_F(AccountSignInTest, RememberedSecretsHaveOneFixedKeyPerProviderDescription) {
    std::set<Uuid> keys;
    for (const char* specId : {"microsoft", "google", "custom"}) {
        const auto key = rememberedOAuthClientSecretKey(specId);
        ASSERT_TRUE(key) << specId;
        EXPECT_EQ(rememberedOAuthClientSecretKey(specId), key) << specId;
        keys.insert(*key);
    }
    // Three different keys, so one provider's secret cannot overwrite another's.
    EXPECT_EQ(keys.size(), 3u);
    // "qq" is the id of a preset, not of a provider description, so it has no key.
    EXPECT_FALSE(rememberedOAuthClientSecretKey("qq"));
}

TEST_F(AccountSignInTest, AFailedReauthorisationKeepsTheTokensAndShowsTheErrorUnderTheCard) {
    open();
    form->pickPreset(ProviderCatalog::preset("custom"));
    form->setAuthMethod(AuthMethod::oauth2);
    OAuthTokenBundle previous;
    previous.accessToken = "at-previous";
    previous.refreshToken = "rt-previous";
    // Setting a bundle is enough to switch the block from the sign-in button to the signed-in
    // lines.
    form->setOauthTokenBundle(previous);
    EXPECT_TRUE(section->signedInLines()->isVisible());
    EXPECT_FALSE(section->signInButton()->isVisible());
    // This text goes with the refresh token in the bundle.
    EXPECT_EQ(section->signedInDetail()->text(), QStringLiteral("已获得长期 Refresh Token，过期自动静默刷新"));
    // The own client id cleared: only the re-authorisation button can still start a sign-in.
    form->setOauthClientId({});
    section->reauthorizeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !form->isAuthorizingOAuth(); }));
    // No endpoints were entered either, yet the message is about the client id: that is checked
    // first.
    EXPECT_EQ(form->oauthError(), QStringLiteral("OAuth 配置无效：请先填写 OAuth Client ID"));
    // The old tokens may be replaced only by a sign-in that succeeds; until then the account can
    // go on using them.
    EXPECT_EQ(form->oauthTokenBundle(), previous);
    EXPECT_TRUE(section->signedInLines()->isVisible());
    EXPECT_TRUE(section->errorLine()->isVisible());
}

TEST_F(AccountSignInTest, SignInFillsAddressUserNameAndDisplayNameOnlyWhereTheRulesSay) {
    // Empty texts for "none" where a field is optional.
    const struct {
        const char *name, *email, *username, *displayName, *signedInEmail, *signedInName, *wantEmail, *wantUsername,
            *wantDisplayName;
    } cases[] = {
        {"empty form", "", "", "", "a@x.com", "A", "a@x.com", "a@x.com", "A"},
        {"other address", " old@x.com ", "old@x.com", "Name", "new@x.com", "N", "new@x.com", "new@x.com", "Name"},
        {"same address in other case", "User@X.com", "login", "", "user@x.com", "", "User@X.com", "user@x.com", ""},
        {"user name with @ stays", "user@x.com", "login@corp", "", "user@x.com", "", "user@x.com", "login@corp", ""},
        {"blank display name filled", "user@x.com", "user@x.com", "  ", "user@x.com", "Filled", "user@x.com", "user@x.com", "Filled"},
        {"identity without @", "typed@x.com", "typed@x.com", "", "no-at-sign", "", "typed@x.com", "typed@x.com", ""},
    };
    // An empty text becomes "no value", so the bundle looks as if the provider had not sent that
    // field.
    const auto optional = [](const char* text) { return *text ? std::optional<std::string>(text) : std::nullopt; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountSheetForm filled;
        // Keeps the detection by address out of the way, so the fields change through
        // applySignedInBundle() alone.
        filled.setManualPresetOverride(true);
        filled.setEmailAddress(QString::fromUtf8(c.email));
        filled.setUsername(QString::fromUtf8(c.username));
        filled.setDisplayName(QString::fromUtf8(c.displayName));
        // Set here so that the last check of the round shows the flag being cleared, not just
        // never set.
        filled.setIsAuthorizingOAuth(true);
        OAuthTokenBundle bundle;
        bundle.accessToken = "at";
        bundle.userEmail = optional(c.signedInEmail);
        bundle.userDisplayName = optional(c.signedInName);
        AccountOAuth::applySignedInBundle(filled, bundle);
        EXPECT_EQ(filled.emailAddress(), QString::fromUtf8(c.wantEmail));
        EXPECT_EQ(filled.username(), QString::fromUtf8(c.wantUsername));
        // Trimmed because a blank name counts as empty: "  " is filled in, while "Name" is kept.
        EXPECT_EQ(filled.displayName().trimmed(), QString::fromUtf8(c.wantDisplayName));
        EXPECT_EQ(filled.oauthTokenBundle(), bundle);
        EXPECT_FALSE(filled.isAuthorizingOAuth());
    }
}

TEST_F(AccountSignInTest, AnAddressFromTheSignInKeepsTheProviderAndMethodThatSignedIn) {
    // Nothing picked by hand: typing an address would detect its provider, the sign-in's must not.
    AccountSheetForm form;
    // The preset id is set directly, which leaves manualPresetOverride() false, as checked at the
    // end. Detection by address is therefore still active.
    form.setSelectedPresetId("custom");
    form.setAuthMethod(AuthMethod::oauth2);
    form.setUseCustomOAuthClient(true);
    form.setOauthClientId(QStringLiteral("desktop-client-1"));
    form.setImapHost(QStringLiteral("imap.example.com"));
    form.setSmtpHost(QStringLiteral("smtp.example.com"));
    OAuthTokenBundle bundle;
    bundle.accessToken = "at";
    bundle.refreshToken = "rt";
    // An address of a provider with a preset of its own: ordinary detection would move the form to
    // "qq" and away from OAuth.
    bundle.userEmail = "someone@qq.com";
    AccountOAuth::applySignedInBundle(form, bundle);
    EXPECT_EQ(form.emailAddress(), QStringLiteral("someone@qq.com"));
    EXPECT_EQ(form.selectedPresetId(), "custom");
    EXPECT_EQ(form.authMethod(), AuthMethod::oauth2);
    EXPECT_TRUE(form.useCustomOAuthClient());
    EXPECT_FALSE(form.manualPresetOverride());
    // The tokens and hosts survived as well: the form can be saved as it stands, without a
    // password.
    EXPECT_TRUE(form.canSubmit());
}

TEST_F(AccountSignInTest, OAuthBlockScreenshotsLightAndDark) {
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QPalette original = QApplication::palette();
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/accountsignin");
    QDir().mkpath(folder);
    // Checks the picture before saving it: something must be drawn, and it must match the light or
    // dark scheme asked for.
    const auto keep = [&](const QImage& image, const QString& name, bool dark) {
        expectDrawn(image, name);
        expectScheme(image, dark, name);
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    };
    for (const bool dark : {false, true}) {
        // The palette is set before the sheet is opened, so its widgets are built in the right
        // scheme from the start.
        QApplication::setPalette(dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        openSheet();
        form->pickPreset(ProviderCatalog::preset("custom"));
        form->setAuthMethod(AuthMethod::oauth2);
        form->setOauthClientId(QStringLiteral("desktop-client-1"));
        form->setCustomAuthEndpoint(QStringLiteral("https://login.example.com/authorize"));
        form->setCustomTokenEndpoint(QStringLiteral("https://login.example.com/token"));
        form->setOauthError(QStringLiteral("等待浏览器授权超时，请重新点击授权"));
        // Gives the layout and the newly shown lines time to settle before the picture is taken.
        QTest::qWait(100);
        const QImage ready = section->grab().toImage();
        keep(ready, QStringLiteral("oauth-custom-") + scheme, dark);
        keep(sheet->grab().toImage(), QStringLiteral("sheet-oauth-custom-") + scheme, dark);

        form->pickPreset(ProviderCatalog::preset("gmail"));
        form->setUseCustomOAuthClient(true);
        OAuthTokenBundle signedIn;
        signedIn.accessToken = "at";
        signedIn.refreshToken = "rt";
        form->setOauthTokenBundle(signedIn);
        QTest::qWait(100);
        const QImage done = section->grab().toImage();
        keep(done, QStringLiteral("oauth-signed-in-") + scheme, dark);
        // The two states can differ in size, so the first picture is scaled to the second. More
        // than 1% of the picture has to differ, which catches a block that never switched to its
        // signed-in look.
        EXPECT_GT(differingShare(ready.scaled(done.size()), done), 0.01);
        keep(sheet->grab().toImage(), QStringLiteral("sheet-oauth-signed-in-") + scheme, dark);
        // Closed before the next round, which opens a new sheet under the other palette.
        sheet.reset();
    }
    QApplication::setPalette(original);
}

} // namespace
} // namespace tessary::testing
