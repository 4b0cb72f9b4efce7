// The sheet against the real servers: its connection test, saving (and staying open when saving
// fails), the question before a password would cross the network unencrypted, and the buttons
// that follow the form.
#include "AccountSheetFixture.h"

#include "ViewModels/AccountsArea.h"
#include "Views/AccountSheet/AccountSheetParts.h"

namespace tessary::testing {
namespace {

// Dovecot's implicit TLS with the SMTP server's, STARTTLS with STARTTLS, and the plain-text
// instance with the listener that offers only AUTH LOGIN.
struct RigPairing {
    // Becomes the last part of the test's name, so it may hold letters and digits only.
    const char* name;
    SecurityMode imap;
    SMTPRig::Listener smtp;
    // The user to sign in as. Every pairing has its own, u61 to u63, so the runs do not share a
    // mailbox.
    const char* user;
};

class AccountSheetConnection : public AccountSheetTest, public ::testing::WithParamInterface<RigPairing> {};

// Drives the test button from click to result and checks that the button is locked while the test
// runs and free again afterwards.
TEST_P(AccountSheetConnection, PassesOnBothServersAndShowsAGreenCard) {
    const RigPairing pairing = GetParam();
    AddAccountSheet& shown = open();
    fillRigAccount(pairing.user, pairing.imap, pairing.smtp);
    QPushButton* test = button("accountSheetTest");
    ASSERT_TRUE(test->isEnabled());
    test->click();
    // No events are processed between the click and these two checks, so the click itself has to
    // set the flag and disable the button. A second click then has no gap in which to start
    // another test.
    EXPECT_TRUE(shown.form().isTesting());
    EXPECT_FALSE(test->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return shown.form().testResult().has_value(); }, 60s));
    // The assertion above guarantees a value; dereferencing an empty optional would be undefined.
    const ConnectionTestResult& result = *shown.form().testResult();
    EXPECT_TRUE(result.imapSuccess) << result.imapDetail;
    EXPECT_TRUE(result.smtpSuccess) << result.smtpDetail;
    EXPECT_FALSE(shown.form().isTesting());
    EXPECT_TRUE(test->isEnabled());
    ASSERT_TRUE(child<QWidget>("accountSheetResultCard"));
    // One passed line for each side, IMAP and SMTP.
    EXPECT_EQ(shown.findChildren<QWidget*>(QStringLiteral("diagnosticPassed")).size(), 2);
    // A test stores nothing.
    EXPECT_TRUE(store->fetchAccounts().empty());
}

INSTANTIATE_TEST_SUITE_P(Rigs, AccountSheetConnection,
                         ::testing::Values(RigPairing{"Implicit", SecurityMode::implicitTLS, SMTPRig::Listener::tls, "u61"},
                                           RigPairing{"StartTLS", SecurityMode::startTLS, SMTPRig::Listener::startTLS, "u62"},
                                           RigPairing{"Limited", SecurityMode::none, SMTPRig::Listener::loginOnly, "u63"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountSheetTest, AWrongPasswordFailsTheTestOnBothSidesWithTheServersWords) {
    AddAccountSheet& shown = open();
    fillRigAccount("u64", SecurityMode::implicitTLS, SMTPRig::Listener::tls);
    // This has to follow fillRigAccount(), which fills in the rig's account; everything but the
    // password stays right, so a failure can only come from the sign-in.
    shown.form().setPassword(QStringLiteral("not-the-password"));
    button("accountSheetTest")->click();
    ASSERT_TRUE(waitUntil([&] { return shown.form().testResult().has_value(); }, 60s));
    EXPECT_FALSE(shown.form().testResult()->imapSuccess);
    EXPECT_FALSE(shown.form().testResult()->imapDetail.empty());
    // Two failed lines mean that the failure on one side did not keep the other from being tried
    // and reported.
    EXPECT_EQ(shown.findChildren<QWidget*>(QStringLiteral("diagnosticFailed")).size(), 2);
}

TEST_F(AccountSheetTest, WithoutAnEngineTheTestFailsBothSides) {
    // The sheet is built on parts of this local model, so it must be gone before the model is.
    MailViewModel bare(desktop.services());
    sheet = new AddAccountSheet(bare.accountsArea(), bare.lock(), bare.presentation(), std::nullopt);
    fillRigAccount("u65", SecurityMode::implicitTLS, SMTPRig::Listener::tls);
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        // The test is awaited directly, not started by the button, so `done` marks the very end of
        // it.
        co_await sheet->runConnectionTest();
        done = true;
    };
    run();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Even without an engine the run has to end in a result, or this dereference would be
    // undefined.
    const ConnectionTestResult& result = *sheet->form().testResult();
    EXPECT_FALSE(result.imapSuccess || result.smtpSuccess);
    EXPECT_EQ(result.imapDetail, "同步引擎未初始化");
    EXPECT_EQ(result.smtpDetail, "同步引擎未初始化");
    // Deleted by hand because `bare` is destroyed at the end of this scope, before the fixture
    // would get round to the sheet.
    delete sheet.data();
}

TEST_F(AccountSheetTest, TheButtonsFollowTheFormsRules) {
    open();
    AccountSheetForm& form = sheet->form();
    form.setEmailAddress(QStringLiteral("li@qq.com"));
    EXPECT_FALSE(button("accountSheetTest")->isEnabled());
    EXPECT_FALSE(button("accountSheetSave")->isEnabled());
    // A single blank is enough: passwords are not trimmed, so " " counts as typed.
    form.setPassword(QStringLiteral(" "));
    EXPECT_TRUE(button("accountSheetTest")->isEnabled());
    EXPECT_TRUE(button("accountSheetSave")->isEnabled());
    // A host made up of blanks counts as missing, unlike the blank password above. Cancel has to
    // stay available whatever the form holds.
    form.setSmtpHost(QStringLiteral("   "));
    EXPECT_FALSE(button("accountSheetSave")->isEnabled());
    EXPECT_TRUE(button("accountSheetCancel")->isEnabled());
}

TEST_F(AccountSheetTest, SavingClosesTheSheetWhileTheFirstSyncGoesOn) {
    AddAccountSheet& shown = open();
    fillRigAccount("u66", SecurityMode::implicitTLS, SMTPRig::Listener::tls);
    const MailAccount expected = shown.form().buildAccountModel();
    // Recorded inside the finished handler, because by the time the wait below returns the sync
    // may already be over.
    bool syncingWhenClosed = false;
    QObject::connect(&shown, &QDialog::finished, &shown,
                     [&] { syncingWhenClosed = !model->accountsArea().syncingAccountIds().empty(); });
    button("accountSheetSave")->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }, 60s));
    EXPECT_EQ(shown.result(), QDialog::Accepted);
    EXPECT_TRUE(syncingWhenClosed);
    ASSERT_EQ(store->fetchAccounts().size(), 1u);
    EXPECT_EQ(store->fetchAccounts().front().emailAddress, expected.emailAddress);
    EXPECT_EQ(secrets->loadPassword(store->fetchAccounts().front().id), DovecotRig::password("u66"));
    // Waiting for the sync to end keeps it from running on while the fixture is taken down.
    ASSERT_TRUE(waitUntil([&] { return model->accountsArea().syncingAccountIds().empty(); }, 60s));
}

TEST_F(AccountSheetTest, AFailedSaveKeepsTheFormAndTheSignInWithTheError) {
    // From here on the store turns new accounts away; its message, "refused", comes back at the
    // end of the error text below.
    refuseNewAccounts();
    AddAccountSheet& shown = open();
    AccountSheetForm& form = shown.form();
    form.setEmailAddress(QStringLiteral("li@outlook.com"));
    OAuthTokenBundle bundle;
    bundle.accessToken = "fresh-token";
    bundle.refreshToken = "fresh-refresh";
    bundle.clientId = "client";
    form.setOauthTokenBundle(bundle);
    ASSERT_TRUE(button("accountSheetSave")->isEnabled());
    button("accountSheetSave")->click();
    ASSERT_TRUE(waitUntil([&] { return !form.isSaving(); }, 30s));
    // One more short run of the event loop gives a sheet that was wrongly about to close the time
    // to do so.
    QTest::qWait(50);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_NE(shown.result(), QDialog::Accepted);
    // Losing the tokens here would force the person through the browser again just to repeat the
    // save.
    EXPECT_EQ(form.oauthTokenBundle(), bundle);
    EXPECT_EQ(form.emailAddress(), QStringLiteral("li@outlook.com"));
    auto* error = child<SheetText>("accountSheetSaveError");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    // The text is the sheet's own prefix followed by the store's message, so the cause reaches the
    // person.
    EXPECT_EQ(error->text(), QStringLiteral("保存账号失败：数据库执行失败：refused"));
    EXPECT_TRUE(button("accountSheetSave")->isEnabled());
    EXPECT_TRUE(store->fetchAccounts().empty());
}

TEST_F(AccountSheetTest, EditingWithABlankPasswordKeepsTheStoredSecret) {
    MailAccount stored = smtpRigAccount("u67", smtp, std::string("Rig u67"));
    // These two values tell an update from a row built anew: a save that did not carry them over
    // from the stored account would lose them.
    stored.isDemo = true;
    stored.createdAt = Date::fromSecondsSince1970(1700000000);
    store->upsertAccount(stored);
    secrets->savePassword(DovecotRig::password("u67"), stored.id);
    AddAccountSheet& shown = open(stored);
    EXPECT_EQ(shown.form().emailAddress(), QString::fromStdString(stored.emailAddress));
    shown.form().setDisplayName(QStringLiteral("Renamed"));
    button("accountSheetSave")->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }, 60s));
    const auto accounts = store->fetchAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].id, stored.id);
    EXPECT_EQ(accounts[0].displayName, "Renamed");
    EXPECT_TRUE(accounts[0].isDemo);
    EXPECT_EQ(accounts[0].createdAt, stored.createdAt);
    // A blank field means "leave the secret alone"; writing it through would have replaced the
    // password with an empty one.
    EXPECT_EQ(secrets->loadPassword(stored.id), DovecotRig::password("u67"));
}

// The first half asks the rule directly, with SMTP left as a new form has it. The second half goes
// through the sheet: cancelling saves nothing, and agreeing saves the account.
TEST_F(AccountSheetTest, AnUnencryptedRemoteServerAsksFirstAndCancellingKeepsTheForm) {
    struct Case {
        const char* host;
        bool asks;
    };
    const Case cases[] = {
        {"mail.invalid", true}, {"localhost", false}, {"127.0.0.1", false}, {"[::1]", false}, {"127.8.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        AccountSheetForm form;
        form.setImapHost(QString::fromUtf8(c.host));
        form.setImapSecurity(SecurityMode::none);
        EXPECT_EQ(AddAccountSheet::sendsSecretInClearText(form.buildAccountModel()), c.asks);
    }

    AddAccountSheet& shown = open();
    fillRigAccount("u68", SecurityMode::implicitTLS, SMTPRig::Listener::tls);
    // IMAP stays on implicit TLS, so one unencrypted side is enough to raise the question. Names
    // under .invalid are reserved and never resolve, so no real server can be reached.
    shown.form().setSmtpHost(QStringLiteral("smtp.mail.invalid"));
    shown.form().setSmtpSecurity(SecurityMode::none);
    button("accountSheetSave")->click();
    ASSERT_TRUE(waitUntil([&] { return clearTextQuestion() != nullptr; }));
    EXPECT_EQ(clearTextQuestion()->text(), QStringLiteral("与该服务器的连接未加密，密码将以明文在网络上传输。仍要保存吗？"));
    clearTextQuestion()->findChild<QPushButton*>(QStringLiteral("clearTextCancel"))->click();
    ASSERT_TRUE(waitUntil([&] { return clearTextQuestion() == nullptr; }));
    QTest::qWait(50);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(shown.form().isSaving());
    EXPECT_EQ(shown.form().smtpHost(), QStringLiteral("smtp.mail.invalid"));
    EXPECT_TRUE(store->fetchAccounts().empty());

    // Saving anyway stores it.
    button("accountSheetSave")->click();
    ASSERT_TRUE(waitUntil([&] { return clearTextQuestion() != nullptr; }));
    // The button that agrees is named after the action: clearTextSave here, clearTextTest when the
    // question comes from the connection test.
    clearTextQuestion()->findChild<QPushButton*>(QStringLiteral("clearTextSave"))->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }, 60s))
        << "saving " << shown.form().isSaving();
    // The account is stored although its SMTP host cannot be reached: saving does not depend on a
    // working connection.
    EXPECT_EQ(store->fetchAccounts().size(), 1u);
}

TEST_F(AccountSheetTest, TheLoopbackServerWithoutEncryptionSavesWithoutAsking) {
    AddAccountSheet& shown = open();
    fillRigAccount("u69", SecurityMode::none, SMTPRig::Listener::loginOnly);
    // Guards the point of the test: with encryption still on, not being asked would prove nothing.
    ASSERT_EQ(shown.form().imapSecurity(), SecurityMode::none);
    button("accountSheetSave")->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }, 60s));
    // The sheet may already be deleted, so the pointer is tested before it is searched.
    EXPECT_FALSE(sheet && sheet->findChild<QMessageBox*>(QStringLiteral("accountSheetClearTextQuestion")));
    EXPECT_EQ(store->fetchAccounts().size(), 1u);
}

} // namespace
} // namespace tessary::testing
