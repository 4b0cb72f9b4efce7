// The sheet's form on its own: detection from the typed address, presets picked by hand, the
// edited account, the rules that let it be tested and saved, and the account it describes.
#include "Auth/OAuthProvider.h"
#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "Views/AccountSheet/AccountSheetForm.h"

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

// The catalogue and the accounts hold std::string while the form returns QString, so expected
// values are converted here, decoded as UTF-8, before they are compared.
QString q(const std::string& text) { return QString::fromStdString(text); }
// A preset's name as the person reads it in the interface language.
QString shownName(const ProviderPreset& preset) { return L10n::shared().t(q(preset.name)); }

// Every character of the address typed in turn, as the field reports it.
void typeLetterByLetter(AccountSheetForm& form, const QString& address) {
    for (qsizetype length = 1; length <= address.size(); ++length) form.setEmailAddress(address.left(length));
}

TEST(AccountSheetForm, StartsOnTheQQPresetWithPasswordSignIn) {
    AccountSheetForm form;
    const ProviderPreset& qq = ProviderCatalog::preset("qq");
    EXPECT_EQ(form.selectedPresetId(), "qq");
    EXPECT_EQ(form.imapHost(), q(qq.imapHost));
    EXPECT_EQ(form.smtpHost(), q(qq.smtpHost));
    EXPECT_EQ(form.imapPort(), 993);
    EXPECT_EQ(form.smtpPort(), 465);
    EXPECT_EQ(form.authMethod(), AuthMethod::password);
    // A selected preset does not name the account by itself: the name stays blank until an address
    // is detected, as the 163.com test below shows.
    EXPECT_TRUE(form.displayName().isEmpty());
    EXPECT_EQ(form.customScopes(), QStringLiteral("offline_access"));
    // With no override set, the first address typed may still move the form away from this
    // starting preset.
    EXPECT_FALSE(form.manualPresetOverride());
}

TEST(AccountSheetForm, AnAddressAtAKnownDomainTakesItsPresetWhole) {
    AccountSheetForm form;
    const ProviderPreset& netease = ProviderCatalog::preset("netease-163");
    form.setEmailAddress(QStringLiteral("li.lei@163.com"));
    EXPECT_EQ(form.selectedPresetId(), "netease-163");
    // The expected hosts come from the same detection that the form should follow, while ports,
    // security, ID flag and colour are compared with the preset's own entry. A catalogue change
    // therefore does not need new literals here.
    const ProviderDetection detected = ProviderCatalog::detect("li.lei@163.com");
    EXPECT_EQ(form.imapHost(), q(detected.imapHost));
    EXPECT_EQ(form.smtpHost(), q(detected.smtpHost));
    EXPECT_EQ(form.imapPort(), netease.imapPort);
    EXPECT_EQ(form.smtpSecurity(), netease.smtpSecurity);
    EXPECT_EQ(form.requiresIMAPID(), netease.requiresIMAPID);
    EXPECT_EQ(form.color(), netease.defaultColor);
    EXPECT_EQ(form.username(), QStringLiteral("li.lei@163.com"));
    EXPECT_EQ(form.displayName(), shownName(netease));
}

TEST(AccountSheetForm, PartialAndUnknownAddressesDetectAsTheyStand) {
    struct Case {
        const char* typed;
        const char* preset;
        bool advancedOpen;
    };
    // Each row is the complete text reported in one call to a new form, with the preset and the
    // state of the advanced section it must lead to. An "@" is what starts detection; a domain
    // that is not known opens the advanced section, because the servers then have to be filled in
    // by hand.
    const Case cases[] = {
        {"li", "qq", false},           // no "@": only the user name follows
        {"li@", "custom", true},       // nothing after "@": the custom preset with empty hosts
        {"li@nowhere-known.example", "custom", true},
        {"li@gmail.com", "gmail", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AccountSheetForm form;
        form.setEmailAddress(QString::fromUtf8(c.typed));
        EXPECT_EQ(form.selectedPresetId(), c.preset);
        EXPECT_EQ(form.username(), QString::fromUtf8(c.typed));
        EXPECT_EQ(form.showAdvancedServer(), c.advancedOpen);
        // "li" is left out of the host comparison: without an "@" the form stays on the hosts it
        // started with, so a detection result is not what it should show.
        if (std::string(c.typed).find('@') != std::string::npos) {
            const ProviderDetection detected = ProviderCatalog::detect(c.typed);
            EXPECT_EQ(form.imapHost(), q(detected.imapHost));
            EXPECT_EQ(form.smtpHost(), q(detected.smtpHost));
        }
    }
    // The loop compares the hosts with detection's answer, which would also pass if both gave the
    // same wrong host. This checks outright that "li@" clears the hosts of the starting qq preset.
    AccountSheetForm empty;
    empty.setEmailAddress(QStringLiteral("li@"));
    EXPECT_TRUE(empty.imapHost().isEmpty());
    EXPECT_TRUE(empty.smtpHost().isEmpty());
}

TEST(AccountSheetForm, TypedLetterByLetterTheNameKeepsTheFirstPresetsName) {
    AccountSheetForm form;
    typeLetterByLetter(form, QStringLiteral("li@qq.com"));
    EXPECT_EQ(form.selectedPresetId(), "qq");
    EXPECT_EQ(form.displayName(), shownName(ProviderCatalog::preset("custom")));
    EXPECT_EQ(form.username(), QStringLiteral("li@qq.com"));
}

TEST(AccountSheetForm, AUserNameTypedByHandNoLongerFollowsUntilCleared) {
    AccountSheetForm form;
    form.setEmailAddress(QStringLiteral("li@qq.com"));
    // From here the user name differs from the address, which marks it as the person's own, so the
    // next address must leave it alone.
    form.setUsername(QStringLiteral("li"));
    form.setEmailAddress(QStringLiteral("wang@qq.com"));
    EXPECT_EQ(form.username(), QStringLiteral("li"));
    // Clearing the field hands it back to the form: the next address fills it again.
    form.setUsername(QString());
    form.setEmailAddress(QStringLiteral("zhao@qq.com"));
    EXPECT_EQ(form.username(), QStringLiteral("zhao@qq.com"));
}

TEST(AccountSheetForm, APresetPickedByHandStopsDetection) {
    AccountSheetForm form;
    // Replaces the qq host the form started with, so that the check after the pick can tell a kept
    // host from one a preset wrote.
    form.setImapHost(QStringLiteral("imap.own.example"));
    form.pickPreset(ProviderCatalog::preset("custom"));
    // The custom preset has no hosts: the typed ones stay.
    EXPECT_EQ(form.imapHost(), QStringLiteral("imap.own.example"));
    EXPECT_TRUE(form.showAdvancedServer());
    // On a form without the override this address selects gmail, which signs in with OAuth.
    // Preset, host and sign-in method must all stay as they are here, while the user name still
    // follows the address.
    form.setEmailAddress(QStringLiteral("li@gmail.com"));
    EXPECT_EQ(form.selectedPresetId(), "custom");
    EXPECT_EQ(form.imapHost(), QStringLiteral("imap.own.example"));
    EXPECT_EQ(form.authMethod(), AuthMethod::password);
    EXPECT_EQ(form.username(), QStringLiteral("li@gmail.com"));
}

TEST(AccountSheetForm, PickingAPresetDropsASignInWhileDetectionKeepsIt) {
    AccountSheetForm form;
    OAuthTokenBundle bundle;
    bundle.accessToken = "token";
    form.setOauthTokenBundle(bundle);
    form.setOauthError(QStringLiteral("earlier failure"));
    // Detection may change the preset and the sign-in method, but it must leave a token bundle
    // already in the form.
    form.setEmailAddress(QStringLiteral("li@outlook.com"));
    EXPECT_EQ(form.authMethod(), AuthMethod::oauth2);
    EXPECT_TRUE(form.oauthTokenBundle());
    // Both outlook and gmail use OAuth, so the sign-in method looks the same before and after. The
    // bundle and the error are what show that a pick by hand starts the sign-in over.
    form.pickPreset(ProviderCatalog::preset("gmail"));
    EXPECT_EQ(form.authMethod(), AuthMethod::oauth2);
    EXPECT_FALSE(form.oauthTokenBundle());
    EXPECT_FALSE(form.oauthError());
    form.pickPreset(ProviderCatalog::preset("sina"));
    EXPECT_EQ(form.authMethod(), AuthMethod::password);
}

TEST(AccountSheetForm, TheRememberedClientIsAskedForWhereThePresetChanges) {
    AccountSheetForm form;
    std::vector<std::string> asked;
    // The loader records the preset ids instead of looking up a client. Comparing the whole list
    // also fixes the order and the number of calls: one for the detected preset and one for the
    // picked preset, with no repeats.
    form.setRememberedOAuthClientLoader([&](AccountSheetForm&, const std::string& presetId) { asked.push_back(presetId); });
    form.setEmailAddress(QStringLiteral("li@outlook.com"));
    form.pickPreset(ProviderCatalog::preset("gmail"));
    EXPECT_EQ(asked, (std::vector<std::string>{"outlook", "gmail"}));
}

TEST(AccountSheetForm, SenderAliasesSplitAtCommasFullWidthCommasAndSemicolons) {
    struct Case {
        const char* text;
        std::vector<std::string> aliases;
    };
    // In the first row the full-width comma and the plain semicolon both split, and "nothing" is
    // dropped because it has no "@". The third row shows that pieces are trimmed, empty ones
    // skipped and duplicates kept.
    const Case cases[] = {
        {"a@x.com，b@x.com;nothing", {"a@x.com", "b@x.com"}},
        {"a@x.com；b@x.com", {"a@x.com；b@x.com"}}, // a full-width semicolon separates nothing
        {" a@x.com ,, a@x.com\n", {"a@x.com", "a@x.com"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AccountSheetForm::parseSenderAliases(QString::fromUtf8(c.text)), c.aliases);
    }
}

TEST(AccountSheetForm, CanSubmitNeedsAnAddressBothHostsAndASecret) {
    // Stored on the servers of the qq preset that each case picks.
    MailAccount stored = makeAccount(1);
    // These servers must equal the qq preset's. An edited account may leave the password blank
    // only while the form still points at the servers it was stored with, so a mismatch here would
    // break the row that keeps the stored secret.
    stored.imapHost = "imap.qq.com";
    stored.imapPort = 993;
    stored.imapSecurity = SecurityMode::implicitTLS;
    stored.smtpHost = "smtp.qq.com";
    stored.smtpPort = 465;
    stored.smtpSecurity = SecurityMode::implicitTLS;
    struct Case {
        const char* name;
        const char* address;
        const char* imapHost;
        const char* smtpHost;
        const char* password;
        bool editing;
        bool expected;
    };
    // The address rule is loose: it wants an "@" and a dot somewhere, not a dot in the domain. So
    // "li.lei@qq" passes while "li@qq" and "li.qq.com" fail. Hosts count as empty when they hold
    // only white space, but a password of one space counts as given.
    const Case cases[] = {
        {"complete", "li@qq.com", "imap.qq.com", "smtp.qq.com", "pw", false, true},
        {"no dot", "li@qq", "imap.qq.com", "smtp.qq.com", "pw", false, false},
        {"dot before @ only", "li.lei@qq", "imap.qq.com", "smtp.qq.com", "pw", false, true},
        {"no @", "li.qq.com", "imap.qq.com", "smtp.qq.com", "pw", false, false},
        {"no IMAP host", "li@qq.com", "", "smtp.qq.com", "pw", false, false},
        {"IMAP host of spaces", "li@qq.com", "   ", "smtp.qq.com", "pw", false, false},
        {"SMTP host of spaces", "li@qq.com", "imap.qq.com", " \t", "pw", false, false},
        {"no password when adding", "li@qq.com", "imap.qq.com", "smtp.qq.com", "", false, false},
        {"a space is a password", "li@qq.com", "imap.qq.com", "smtp.qq.com", " ", false, true},
        {"editing keeps the stored secret", "li@qq.com", "imap.qq.com", "smtp.qq.com", "", true, true},
        {"editing another server needs the password", "li@qq.com", "imap.elsewhere.com", "smtp.qq.com", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountSheetForm form(c.editing ? std::optional<MailAccount>(stored) : std::nullopt);
        // The pick comes first because it writes the preset's hosts, which the setters below then
        // replace with the row's values. It also stops detection, so an address such as "li@qq"
        // cannot move the form to another preset.
        form.pickPreset(ProviderCatalog::preset("qq"));
        form.setEmailAddress(QString::fromUtf8(c.address));
        form.setImapHost(QString::fromUtf8(c.imapHost));
        form.setSmtpHost(QString::fromUtf8(c.smtpHost));
        form.setPassword(QString::fromUtf8(c.password));
        EXPECT_EQ(form.canSubmit(), c.expected);
    }
}

TEST(AccountSheetForm, OAuthNeedsASignInUnlessTheEditedAccountHasOne) {
    AccountSheetForm adding;
    adding.setEmailAddress(QStringLiteral("li@outlook.com"));
    EXPECT_FALSE(adding.canSubmit());
    OAuthTokenBundle bundle;
    bundle.accessToken = "token";
    bundle.clientId = "client";
    adding.setOauthTokenBundle(bundle);
    EXPECT_TRUE(adding.canSubmit());
    // For OAuth the secret to save is the whole encoded bundle, not the password field.
    EXPECT_EQ(adding.serializedSecretToSave(), q(bundle.encodedString()));

    MailAccount signedIn = makeAccount(2);
    signedIn.authMethod = AuthMethod::oauth2;
    signedIn.providerId = "outlook";
    AccountSheetForm editing(signedIn);
    editing.loadInitialState();
    // The form holds no bundle here; the sign-in the account already has is enough. The missing
    // secret checked next means that there is nothing new to save.
    EXPECT_TRUE(editing.canSubmit());
    EXPECT_FALSE(editing.serializedSecretToSave());
}

TEST(AccountSheetForm, EditingKeepsIdentityDemoFlagAndDatesAndLoadsTheFormOnce) {
    MailAccount stored = makeAccount(3);
    stored.isDemo = true;
    // The disabled state and the error are set so that the built account can be seen to drop them:
    // saving an edit enables the account again and clears its last error, while id, demo flag and
    // dates carry over.
    stored.isEnabled = false;
    stored.lastError = "earlier failure";
    stored.lastSyncDate = Date::fromSecondsSince1970(1766000000);
    stored.createdAt = Date::fromSecondsSince1970(1700000000);
    stored.senderAliases = {"a@x.com", "b@x.com"};
    stored.replyToAddress = "reply@x.com";
    AccountSheetForm form(stored);
    EXPECT_TRUE(form.emailAddress().isEmpty()); // nothing is read before the sheet is shown
    form.loadInitialState();
    EXPECT_EQ(form.emailAddress(), q(stored.emailAddress));
    EXPECT_EQ(form.senderAliasesText(), QStringLiteral("a@x.com, b@x.com"));
    EXPECT_TRUE(form.password().isEmpty());
    EXPECT_TRUE(form.showAdvancedServer());
    EXPECT_TRUE(form.manualPresetOverride());
    // Detection is off: a new address moves nothing but the address.
    form.setEmailAddress(QStringLiteral("new@gmail.com"));
    EXPECT_EQ(form.selectedPresetId(), stored.providerId);

    const MailAccount built = form.buildAccountModel();
    EXPECT_EQ(built.id, stored.id);
    EXPECT_TRUE(built.isDemo);
    EXPECT_EQ(built.lastSyncDate, stored.lastSyncDate);
    EXPECT_EQ(built.createdAt, stored.createdAt);
    EXPECT_TRUE(built.isEnabled);
    EXPECT_FALSE(built.lastError);
    EXPECT_EQ(built.senderAliases, stored.senderAliases);
    EXPECT_EQ(built.replyToAddress, stored.replyToAddress);
    EXPECT_FALSE(form.serializedSecretToSave()); // the stored secret stays
}

TEST(AccountSheetForm, AnOwnOAuthClientOfTheEditedAccountSwitchesTheCustomClientOn) {
    MailAccount own = makeAccount(4);
    own.providerId = "outlook";
    own.authMethod = AuthMethod::oauth2;
    own.oauthClientId = "my-own-client";
    AccountSheetForm form(own);
    form.loadInitialState();
    // Only a build with a built-in client has one to differ from.
    const OAuthProviderSpec& microsoft = OAuthProviderCatalog::microsoft();
    // With a built-in client, a stored id that differs from it turns the switch on; without one
    // the switch stays off. The effective id is the account's own in both cases.
    EXPECT_EQ(form.useCustomOAuthClient(), microsoft.hasBuiltInClient());
    EXPECT_EQ(form.effectiveOAuthClientId(), QStringLiteral("my-own-client"));
    EXPECT_EQ(form.buildAccountModel().oauthProviderId, "microsoft");

    // The same account, now stored with the built-in id: nothing differs, so the switch must stay
    // off.
    own.oauthClientId = microsoft.builtInClientId;
    AccountSheetForm builtIn(own);
    builtIn.loadInitialState();
    EXPECT_FALSE(builtIn.useCustomOAuthClient());
}

TEST(AccountSheetForm, TheBuiltAccountTrimsAndFillsWhatWasLeftBlank) {
    AccountSheetForm form;
    form.pickPreset(ProviderCatalog::preset("custom"));
    form.setDisplayName(QStringLiteral("  "));
    form.setEmailAddress(QStringLiteral(" li@own.example "));
    // Set after the address on purpose: setting the address fills the user name, and these blanks
    // then replace it. The built account must fall back to the trimmed address, not keep the
    // spaces.
    form.setUsername(QStringLiteral("  "));
    form.setImapHost(QStringLiteral(" imap.own.example "));
    form.setSmtpHost(QStringLiteral("smtp.own.example\n"));
    form.setPassword(QStringLiteral(" secret "));
    const MailAccount built = form.buildAccountModel();
    EXPECT_EQ(q(built.displayName), shownName(ProviderCatalog::preset("custom")));
    EXPECT_EQ(built.emailAddress, "li@own.example");
    EXPECT_EQ(built.username, "li@own.example");
    EXPECT_EQ(built.imapHost, "imap.own.example");
    EXPECT_EQ(built.smtpHost, "smtp.own.example");
    EXPECT_FALSE(built.oauthProviderId);
    EXPECT_EQ(form.serializedSecretToSave(), QStringLiteral(" secret ")); // the password as typed
}

} // namespace
} // namespace tessary::testing
