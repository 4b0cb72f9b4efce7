// What the sheet lets reach a server and the vault: no password over an unencrypted connection
// before the person says yes (testing or saving), no stored password for a server it was not
// stored for, and an account saved with its secret or not at all, under one id however often
// saving is tried.
#include "AccountSheetFixture.h"

#include "MailModelBuilders.h"
#include "Storage/LocalEncryptedSecretStore.h"
#include "ViewModels/AccountsArea.h"
#include "Views/AccountSheet/AccountCredentialsSection.h"
#include "Views/AccountSheet/AccountSheetParts.h"
#include "Views/DesignSystem/ModernInputField.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>

namespace tessary::testing {
namespace {

// A name that reaches this machine only because the engine under test routes it there: to the
// sheet it is a server somewhere on the network.
constexpr const char* kRemoteName = "mail.recorder.test";

std::string routed(const std::string& host) { return host == kRemoteName ? "127.0.0.1" : host; }

// The swap happens at the moment a client is built. The account itself keeps kRemoteName, so the
// sheet's clear-text check still sees a remote host while the socket goes to loopback. Both
// factories have to route, or one side would try to resolve the made-up name.
MailSyncEngine::Options routingOptions() {
    return MailSyncEngine::Options{
        .makeIMAPClient =
            [](const MailAccount& account, double timeout) {
                return std::make_unique<IMAPClient>(routed(account.imapHost), account.imapPort, account.imapSecurity, timeout);
            },
        .makeSMTPClient =
            [](const MailAccount& account, double timeout) {
                auto transport = std::make_unique<AsyncSocketTransport>(routed(account.smtpHost), account.smtpPort,
                                                                        account.smtpSecurity, timeout);
                // Has to be set before the move below, which leaves `transport` empty. The extra
                // CA file lets a TLS handshake with the rig's SMTP server be verified.
                transport->setExtraCAFile(requireRigValue("smtp", "SMTP_CA_FILE"));
                return std::make_unique<SMTPClient>(std::move(transport), account.smtpSecurity);
            },
    };
}

// Runs the sheet on an engine that can reach kRemoteName. The recording servers then show what
// really went over the wire, not just what the form claims.
class AccountSheetTrust : public AccountSheetTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the rebuild below uses its `secrets`. Passing the
        // same object on means that a password a test saves there is the one the rebuilt model
        // finds.
        AccountSheetTest::SetUp();
        rebuildModel(secrets, routingOptions());
    }

    // Picks option `index` of a picker from its open list, with the mouse.
    static void choose(QComboBox* picker, int index) {
        QTest::mouseClick(picker, Qt::LeftButton);
        QAbstractItemView* list = picker->view();
        EXPECT_TRUE(waitUntil([&] { return list->isVisible(); }));
        // The open list takes no release that comes as quickly as a double click's.
        spinFor(std::chrono::milliseconds(QApplication::doubleClickInterval() + 100));
        // visualRect() answers in viewport coordinates, so the click goes to the viewport and not
        // to the list itself.
        const QRect item = list->visualRect(list->model()->index(index, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        // Waiting for the list to close keeps the caller from reading the form before the choice
        // has been taken.
        EXPECT_TRUE(waitUntil([&] { return !list->isVisible(); }));
    }
};

// The test runs through the question twice: cancelled, neither server may even see a connection;
// accepted, both must receive the sign-in. The second half proves that the recorders would have
// noticed a password in the first.
TEST_F(AccountSheetTrust, TestingOverAnUnencryptedConnectionSendsNoSignInBeforeThePersonSaysYes) {
    RecordingMailServer imap(RecordingMailServer::Speaks::imap);
    RecordingMailServer smtp(RecordingMailServer::Speaks::smtp);
    const std::string secret = "recorded-secret-42";
    AddAccountSheet& shown = open();
    AccountSheetForm& form = shown.form();
    form.pickPreset(ProviderCatalog::preset("custom"));
    form.setEmailAddress(QStringLiteral("li@recorder.test"));
    form.setImapHost(QString::fromLatin1(kRemoteName));
    form.setImapPort(imap.port());
    form.setSmtpHost(QString::fromLatin1(kRemoteName));
    form.setSmtpPort(smtp.port());
    // SMTP is switched through the form and IMAP further down through its picker, so the warnings
    // are checked for both ways of changing the mode.
    form.setSmtpSecurity(SecurityMode::none);
    form.setPassword(QString::fromStdString(secret));

    // Choosing no encryption says what it means beside the picker at once.
    auto* imapPicker = child<QComboBox>("accountSheetImapSecurity");
    auto* warning = child<SheetText>("accountSheetImapClearTextWarning");
    ASSERT_TRUE(imapPicker && warning);
    // SMTP is already unencrypted here, yet the IMAP warning must stay hidden: each warning
    // follows its own side.
    EXPECT_FALSE(warning->isVisible());
    // findData() looks the row up by its SecurityMode value, so the order of the picker's entries
    // does not matter.
    choose(imapPicker, imapPicker->findData(static_cast<int>(SecurityMode::none)));
    EXPECT_EQ(form.imapSecurity(), SecurityMode::none);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(child<SheetText>("accountSheetSmtpClearTextWarning")->isVisible());

    button("accountSheetTest")->click();
    // The question is looked up again at each use instead of being kept in a variable, because it
    // goes away once it is answered.
    ASSERT_TRUE(waitUntil([&] { return clearTextQuestion() != nullptr; }));
    EXPECT_TRUE(clearTextQuestion()->findChild<QPushButton*>(QStringLiteral("clearTextTest")));
    // Nothing signals that a connection was not made, so the test gives a wrongly started one half
    // a second to reach the recorders.
    spinFor(500ms);
    EXPECT_FALSE(imap.receivedSignInOr(secret));
    EXPECT_FALSE(smtp.receivedSignInOr(secret));
    clearTextQuestion()->findChild<QPushButton*>(QStringLiteral("clearTextCancel"))->click();
    ASSERT_TRUE(waitUntil([&] { return clearTextQuestion() == nullptr; }));
    spinFor(500ms);
    // Cancelling must leave neither a running test nor a result. A leftover result would also end
    // the wait after the second click before that test had run.
    EXPECT_FALSE(form.isTesting());
    EXPECT_FALSE(form.testResult().has_value());
    // Stricter than the checks made while the question was open: after a cancel there must not
    // have been so much as a connection.
    EXPECT_FALSE(imap.wasContacted());
    EXPECT_FALSE(smtp.wasContacted());

    // Said yes to, the test goes ahead: these servers are what the question protects from.
    button("accountSheetTest")->click();
    ASSERT_TRUE(waitUntil([&] { return clearTextQuestion() != nullptr; }));
    clearTextQuestion()->findChild<QPushButton*>(QStringLiteral("clearTextTest"))->click();
    // Any result will do here. Whether the recorders let the sign-in succeed is not what this test
    // is about.
    ASSERT_TRUE(waitUntil([&] { return form.testResult().has_value(); }, 60s));
    EXPECT_TRUE(imap.receivedSignInOr(secret));
    EXPECT_TRUE(smtp.receivedSignInOr(secret));
    EXPECT_TRUE(store->fetchAccounts().empty());
}

// Each of the 13 hosts is tried on both sides, 26 combinations in all. The check goes by the text
// of the host and needs no name lookup.
TEST_F(AccountSheetTrust, OnlyALoopbackAddressWrittenOutOrLocalhostCountsAsThisMachine) {
    struct Case {
        const char* host;
        bool asks;
    };
    const Case cases[] = {
        {"mail.invalid", true},          {"localhost", false},           {"LOCALHOST", false},
        {"127.0.0.1", false},            {"[::1]", false},               {"::1", false},
        {"127.8.0.1", false},            {"localhost.", true},           {"localhost.example.com", true},
        {"127.0.0.1.example.com", true}, {"mail.localhost", true},       {"0.0.0.0", true},
        {"", true},
    };
    for (const Case& c : cases) {
        for (const bool imapSide : {true, false}) {
            SCOPED_TRACE(std::string(c.host) + (imapSide ? " (IMAP)" : " (SMTP)"));
            AccountSheetForm form;
            // The other side stays encrypted, so only this one decides.
            if (imapSide) {
                form.setImapHost(QString::fromUtf8(c.host));
                form.setImapSecurity(SecurityMode::none);
            } else {
                form.setSmtpHost(QString::fromUtf8(c.host));
                form.setSmtpSecurity(SecurityMode::none);
            }
            EXPECT_EQ(AddAccountSheet::sendsSecretInClearText(form.buildAccountModel()), c.asks);
            // With STARTTLS on the same side the answer has to be no for every host in the table,
            // "mail.invalid" included: it takes both an unencrypted mode and a host that is not
            // this machine.
            if (imapSide)
                form.setImapSecurity(SecurityMode::startTLS);
            else
                form.setSmtpSecurity(SecurityMode::startTLS);
            EXPECT_FALSE(AddAccountSheet::sendsSecretInClearText(form.buildAccountModel()));
        }
    }
}

// A stored password belongs to the server settings it was saved with. Moving the IMAP side from
// localhost:993 to the recorder has to block saving and testing until a password is typed, and
// must leave the stored row alone.
TEST_F(AccountSheetTrust, AChangedServerGetsNoStoredPasswordUntilThePersonTypesItAgain) {
    RecordingMailServer imap(RecordingMailServer::Speaks::imap);
    MailAccount stored = testing::makeAccount(3);
    stored.imapHost = "localhost";
    stored.imapPort = 993;
    stored.imapSecurity = SecurityMode::implicitTLS;
    stored.smtpHost = "localhost";
    stored.smtpPort = 465;
    stored.smtpSecurity = SecurityMode::implicitTLS;
    const std::string secret = "stored-secret-42";
    store->upsertAccount(stored);
    secrets->savePassword(secret, stored.id);

    AddAccountSheet& shown = open(stored);
    AccountSheetForm& form = shown.form();
    auto* section = shown.credentialsSlot()->findChild<AccountCredentialsSection*>();
    ASSERT_TRUE(section);
    // The password field is blank, but the stored secret still matches the unchanged servers, so
    // saving is allowed and no reason is shown.
    EXPECT_TRUE(button("accountSheetSave")->isEnabled());
    EXPECT_FALSE(section->passwordReason()->isVisible());

    // The IMAP server moves to one that records what it is sent, typed as a person types it.
    auto* host = child<QLineEdit>("accountSheetImapHost");
    auto* port = child<QLineEdit>("accountSheetImapPort");
    shown.activateWindow();
    // A field gets keyboard focus only in the active window. Without this wait the focus check on
    // the port field below could not come true.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &shown; }));
    QTest::mouseClick(host, Qt::LeftButton);
    // Selecting the old text makes the typed text replace it instead of being added to it.
    host->selectAll();
    QTest::keyClicks(host, QStringLiteral("127.0.0.1"));
    QTest::mouseClick(port, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return port->hasFocus(); }));
    port->selectAll();
    QTest::keyClicks(port, QString::number(imap.port()));
    // Tab takes the focus away and so ends the edit of the port, as it would for a person.
    QTest::keyClick(port, Qt::Key_Tab);
    choose(child<QComboBox>("accountSheetImapSecurity"),
           child<QComboBox>("accountSheetImapSecurity")->findData(static_cast<int>(SecurityMode::none)));
    // These two must hold before the rest means anything: if the typed values had not reached the
    // form, an untouched recorder would prove nothing.
    ASSERT_EQ(form.imapPort(), imap.port());
    ASSERT_EQ(form.imapHost(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(section->passwordReason()->isVisible());
    EXPECT_EQ(section->passwordReason()->text(),
              QStringLiteral("服务器设置已更改：已保存的密码不会发往新的服务器，请重新输入密码"));
    EXPECT_FALSE(button("accountSheetSave")->isEnabled());
    EXPECT_FALSE(button("accountSheetTest")->isEnabled());

    // Neither the button, nor Return, nor a test sends the stored password there.
    button("accountSheetSave")->click();
    // click() does nothing on a disabled button, so the key goes to the sheet itself, where a
    // default action could start a save without the button.
    QTest::keyClick(&shown, Qt::Key_Return);
    button("accountSheetTest")->click();
    spinFor(1500ms);
    EXPECT_FALSE(imap.wasContacted());
    EXPECT_FALSE(imap.receivedSignInOr(secret));
    ASSERT_EQ(store->fetchAccounts().size(), 1u);
    // The stored host is still the old one, so the refused save did not write the new settings
    // without a password either.
    EXPECT_EQ(store->fetchAccounts().front().imapHost, "localhost");
    EXPECT_TRUE(sheet && sheet->isVisible());

    // The password typed for the new server may go to it.
    section->passwordField()->setText(QStringLiteral("typed-for-the-new-server"));
    EXPECT_FALSE(section->passwordReason()->isVisible());
    EXPECT_TRUE(button("accountSheetSave")->isEnabled());
    EXPECT_TRUE(button("accountSheetTest")->isEnabled());
}

// A change of server shows in two ways: serverChangedSinceStored() turns true, and canSubmit()
// turns false while the password is blank.
TEST_F(AccountSheetTrust, EveryServerSettingCountsAsAChangeOfServer) {
    MailAccount stored = testing::makeAccount(4);
    stored.imapHost = "imap.example.com";
    stored.smtpHost = "smtp.example.com";
    struct Case {
        const char* name;
        std::function<void(AccountSheetForm&)> change;
        bool changed;
    };
    // Hosts are compared without surrounding blanks and without regard to case, so "
    // IMAP.example.com " equals "imap.example.com". The two security rows rely on makeAccount()
    // giving a mode other than STARTTLS; otherwise they would change nothing.
    const Case cases[] = {
        {"nothing", [](AccountSheetForm&) {}, false},
        {"host in other letters and blanks", [](AccountSheetForm& f) { f.setImapHost(QStringLiteral(" IMAP.example.com ")); }, false},
        {"IMAP host", [](AccountSheetForm& f) { f.setImapHost(QStringLiteral("imap.elsewhere.com")); }, true},
        {"IMAP port", [](AccountSheetForm& f) { f.setImapPort(f.imapPort() + 1); }, true},
        {"IMAP security", [](AccountSheetForm& f) { f.setImapSecurity(SecurityMode::startTLS); }, true},
        {"SMTP host", [](AccountSheetForm& f) { f.setSmtpHost(QStringLiteral("smtp.elsewhere.com")); }, true},
        {"SMTP port", [](AccountSheetForm& f) { f.setSmtpPort(f.smtpPort() + 1); }, true},
        {"SMTP security", [](AccountSheetForm& f) { f.setSmtpSecurity(SecurityMode::startTLS); }, true},
        {"display name", [](AccountSheetForm& f) { f.setDisplayName(QStringLiteral("Renamed")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for every row keeps one change from carrying over into the next.
        AccountSheetForm form(stored);
        form.loadInitialState();
        c.change(form);
        EXPECT_EQ(form.serverChangedSinceStored(), c.changed);
        EXPECT_EQ(form.canSubmit(), !c.changed);
        // A typed password lifts the block in every row, whether or not the server changed.
        form.setPassword(QStringLiteral("typed"));
        EXPECT_TRUE(form.canSubmit());
    }
}

// The sheet over a real vault in the test's folder.
class AccountSheetVault : public AccountSheetTest {
protected:
    void SetUp() override {
        AccountSheetTest::SetUp();
        // The vault lies in the base fixture's `directory`, so the base set-up has to come first.
        // The model gets this vault in place of the fixture's `secrets`.
        vault = std::make_shared<LocalEncryptedSecretStore>(directory / "vault");
        rebuildModel(vault, MailSyncEngine::Options{.makeSMTPClient = rigSMTPClient});
    }
    // A folder where the vault's key file belongs: the vault cannot be written. A key already
    // there waits beside it.
    void refuseSecrets() {
        // The key file has to move first, because no directory can be created at a path that a
        // file still occupies. It is kept, not deleted, as secrets saved earlier need it again.
        if (std::filesystem::exists(vault->keyURL())) std::filesystem::rename(vault->keyURL(), asideKey());
        std::filesystem::create_directories(vault->keyURL());
    }
    void acceptSecrets() {
        std::filesystem::remove_all(vault->keyURL());
        if (std::filesystem::exists(asideKey())) std::filesystem::rename(asideKey(), vault->keyURL());
    }
    std::filesystem::path asideKey() const { return directory / "key-aside"; }
    void reload() {
        bool done = false;
        // The lambda is kept in a variable because a coroutine reaches its captures through the
        // lambda object, which therefore has to outlive every suspension.
        auto run = [&]() -> QCoro::Task<> {
            co_await model->reloadAll(true);
            done = true;
        };
        // A QCoro task starts running when it is called, so the returned task can be dropped;
        // `done` tells when it has finished.
        run();
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // Held as the concrete type because the helpers need keyURL(); the tests also read passwords
    // from it directly, without going through the model.
    std::shared_ptr<LocalEncryptedSecretStore> vault;
};

TEST_F(AccountSheetVault, ARefusedSecretLeavesNoAccountAndTheRetryAddsOnlyOne) {
    refuseSecrets();
    AddAccountSheet& shown = open();
    AccountSheetForm& form = shown.form();
    form.pickPreset(ProviderCatalog::preset("custom"));
    form.setEmailAddress(QStringLiteral("li@offline.test"));
    // Servers that refuse at once: the first sync after the save ends quickly.
    form.setImapHost(QStringLiteral("127.0.0.1"));
    form.setImapPort(1);
    form.setSmtpHost(QStringLiteral("127.0.0.1"));
    form.setSmtpPort(1);
    form.setPassword(QStringLiteral("the-secret"));
    // The id is fixed for the life of the form: two builds give the same one. That is what makes a
    // retry write the same account again instead of a second one.
    const Uuid id = form.buildAccountModel().id;
    EXPECT_EQ(form.buildAccountModel().id, id);

    button("accountSheetSave")->click();
    ASSERT_TRUE(waitUntil([&] { return child<SheetText>("accountSheetSaveError")->isVisible(); }, 30s));
    EXPECT_TRUE(child<SheetText>("accountSheetSaveError")->text().startsWith(QStringLiteral("保存账号失败：")));
    EXPECT_TRUE(sheet->isVisible());
    // Both places are checked, since an account taken out of the store could still linger in the
    // model's list.
    EXPECT_TRUE(store->fetchAccounts().empty());
    EXPECT_TRUE(model->accountsArea().accounts().empty());

    // Once the vault takes it, saving again stores the one account with its secret.
    acceptSecrets();
    // The form is not touched between the two attempts, so the retry also shows that the failed
    // save kept the typed password.
    button("accountSheetSave")->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }, 30s));
    const auto accounts = store->fetchAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts.front().id, id);
    EXPECT_EQ(vault->loadPassword(id), "the-secret");
}

// Unlike a new account, an edited one must not vanish when its secret is refused: the old row has
// to come back, and the old secret has to stay readable.
TEST_F(AccountSheetVault, ARefusedSecretPutsAnEditedAccountBackAsItWas) {
    MailAccount stored = testing::makeAccount(5);
    stored.imapHost = "127.0.0.1";
    stored.imapPort = 1;
    stored.smtpHost = "127.0.0.1";
    stored.smtpPort = 1;
    store->upsertAccount(stored);
    vault->savePassword("old-secret", stored.id);
    // The account was written straight to the store, so the model has to load it before the sheet
    // edits it.
    reload();
    // This comes after savePassword() so that the old secret gets written at all.
    refuseSecrets();

    AddAccountSheet& shown = open(stored);
    shown.form().setDisplayName(QStringLiteral("Renamed"));
    shown.form().setPassword(QStringLiteral("new-secret"));
    button("accountSheetSave")->click();
    ASSERT_TRUE(waitUntil([&] { return child<SheetText>("accountSheetSaveError")->isVisible(); }, 30s));
    const auto accounts = store->fetchAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    // The name is compared because it was changed in the same save as the password: "Renamed" here
    // would mean that half of the edit went through.
    EXPECT_EQ(accounts.front().displayName, stored.displayName);
    // The key must be back before the vault can be asked for the old secret.
    acceptSecrets();
    EXPECT_EQ(vault->loadPassword(stored.id), "old-secret");
}

} // namespace
} // namespace tessary::testing
