// The account sheet over the real view model and engine: a store in a folder of its own, accounts
// on the Dovecot rig that send through the SMTP rig, and the sheet in a window of its own.
#pragma once

#include "OutgoingRig.h"

#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/SQLiteDatabase.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "Views/AccountSheet/AddAccountSheet.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tessary::testing {

using namespace std::chrono_literals;

class AccountSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearSettingsWithoutBackgroundSync();
        L10n::shared().setPreference(AppLanguage::zhHans);
        // The rigs' certificates are signed by the test CA.
        AsyncSocketTransport::setDefaultExtraCAFile(DovecotRig::value("CA_FILE"));
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        store = std::make_shared<MailStore>(directory / "mail.sqlite");
        auto engine = MailViewModelProbe::makeEngine(store, secrets, MailSyncEngine::Options{.makeSMTPClient = rigSMTPClient});
        model =
            std::make_unique<MailViewModel>(MailWorkspace::over(store, secrets, engine), desktop.services());
    }
    void TearDown() override {
        delete sheet.data();
        // The follow-up of a save (its first sync) ends before the store goes.
        waitUntil([&] { return model->accountsArea().syncingAccountIds().empty(); }, 30s);
        model.reset();
        store.reset();
        std::filesystem::remove_all(directory);
        L10n::shared().setPreference(AppLanguage::system);
        QSettings().clear();
    }

    // The sheet shown in a window of its own, as the window manager hosts it.
    AddAccountSheet& open(std::optional<MailAccount> editing = std::nullopt) {
        sheet = new AddAccountSheet(*model, std::move(editing));
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.data()));
        return *sheet;
    }
    template <typename T> T* child(const char* name) const { return sheet->findChild<T*>(QString::fromLatin1(name)); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }

    // A form that reaches a rig user: IMAP over `imapSecurity` (the limited instance for none),
    // SMTP on `listener`, the password typed.
    void fillRigAccount(const std::string& user, SecurityMode imapSecurity, SMTPRig::Listener listener) {
        AccountSheetForm& form = sheet->form();
        form.pickPreset(ProviderCatalog::preset("custom"));
        form.setEmailAddress(QString::fromStdString(user + "@example.com"));
        form.setUsername(QString::fromStdString(user));
        form.setImapHost(QStringLiteral("localhost"));
        const char* imapPort = imapSecurity == SecurityMode::implicitTLS ? "IMAPS_PORT"
                               : imapSecurity == SecurityMode::startTLS  ? "IMAP_PORT"
                                                                         : "LIMITED_PORT";
        form.setImapPort(static_cast<int>(DovecotRig::port(imapPort)));
        form.setImapSecurity(imapSecurity);
        form.setSmtpHost(QStringLiteral("127.0.0.1"));
        form.setSmtpPort(smtp.port(listener));
        form.setSmtpSecurity(SMTPRig::security(listener));
        form.setPassword(QString::fromStdString(DovecotRig::password(user)));
    }

    // The question about an unencrypted connection, while it is up.
    QMessageBox* clearTextQuestion() const {
        for (QMessageBox* box : sheet->findChildren<QMessageBox*>(QStringLiteral("accountSheetClearTextQuestion")))
            if (box->isVisible()) return box;
        return nullptr;
    }

    // The store refuses every new account row, as a full disk or a broken file would.
    void refuseNewAccounts() {
        sqlite::Database db;
        db.open((directory / "mail.sqlite").string());
        db.exec("CREATE TRIGGER refuse_accounts BEFORE INSERT ON accounts BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }

    SMTPRig smtp;
    std::filesystem::path directory = std::filesystem::temp_directory_path() / ("tessary-account-sheet-" + Uuid::random().string());
    std::shared_ptr<MailStore> store;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    QPointer<AddAccountSheet> sheet;
};

} // namespace tessary::testing
