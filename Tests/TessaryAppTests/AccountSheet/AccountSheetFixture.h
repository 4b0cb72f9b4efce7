// The account sheet over the real view model and engine: a store in a folder of its own, accounts
// on the Dovecot rig that send through the SMTP rig, and the sheet in a window of its own.
#pragma once

#include "OutgoingRig.h"

#include "LoopbackPeer.h"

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
#include <mutex>
#include <string>
#include <vector>

namespace tessary::testing {

using namespace std::chrono_literals;

// A mail server nobody should trust: it answers enough of IMAP or SMTP for a client to reach its
// sign-in, refuses every sign-in, and records each line it was sent.
class RecordingMailServer {
public:
    enum class Speaks { imap, smtp };
    explicit RecordingMailServer(Speaks speaks)
        : m_peer([this, speaks](int fd) { speaks == Speaks::imap ? imap(fd) : smtp(fd); }) {}

    int port() const { return m_peer.port(); }
    std::vector<std::string> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // A line that signs in (IMAP LOGIN or AUTHENTICATE, SMTP AUTH), or one that carries `secret`.
    bool receivedSignInOr(const std::string& secret) const {
        for (const std::string& line : lines()) {
            std::string upper = line;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (upper.find(" LOGIN ") != std::string::npos || upper.find(" AUTHENTICATE") != std::string::npos ||
                upper.rfind("AUTH ", 0) == 0 || (!secret.empty() && line.find(secret) != std::string::npos))
                return true;
        }
        return false;
    }
    bool wasContacted() const { return !lines().empty(); }

private:
    void record(const std::string& line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
    void imap(int fd) {
        LoopbackPeer::send(fd, "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n");
        for (std::string line = LoopbackPeer::readLine(fd); !line.empty(); line = LoopbackPeer::readLine(fd)) {
            record(line);
            const std::string tag = line.substr(0, line.find(' '));
            std::string command = line.substr(std::min(line.size(), tag.size() + 1));
            command = command.substr(0, command.find(' '));
            for (char& c : command) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (command == "CAPABILITY") {
                LoopbackPeer::send(fd, "* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\n" + tag + " OK done\r\n");
            } else if (command == "LOGOUT") {
                LoopbackPeer::send(fd, "* BYE\r\n" + tag + " OK bye\r\n");
                return;
            } else {
                LoopbackPeer::send(fd, tag + " NO refused\r\n");
            }
        }
    }
    void smtp(int fd) {
        LoopbackPeer::send(fd, "220 recorder ESMTP\r\n");
        for (std::string line = LoopbackPeer::readLine(fd); !line.empty(); line = LoopbackPeer::readLine(fd)) {
            record(line);
            std::string upper = line;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (upper.rfind("EHLO", 0) == 0) {
                LoopbackPeer::send(fd, "250-recorder\r\n250 AUTH PLAIN LOGIN\r\n");
            } else if (upper.rfind("QUIT", 0) == 0) {
                LoopbackPeer::send(fd, "221 bye\r\n");
                return;
            } else if (upper.rfind("AUTH", 0) == 0) {
                LoopbackPeer::send(fd, "535 5.7.8 refused\r\n");
            } else {
                LoopbackPeer::send(fd, "502 not here\r\n");
            }
        }
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    LoopbackPeer m_peer;
};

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
        rebuildModel(secrets, MailSyncEngine::Options{.makeSMTPClient = rigSMTPClient});
    }
    // The view model over the store with this vault and engine settings.
    void rebuildModel(std::shared_ptr<SecretStore> vault, MailSyncEngine::Options options) {
        model.reset();
        auto engine = MailViewModelProbe::makeEngine(store, vault, std::move(options));
        model = std::make_unique<MailViewModel>(MailWorkspace::over(store, vault, engine), desktop.services());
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

    // The view model started as the program starts it, over `accounts` written to its store first:
    // its first load lists them, and the main window leaves its starting state. Once started, a
    // later call finds it started.
    void startOver(const std::vector<MailAccount>& accounts) {
        for (const MailAccount& account : accounts) store->upsertAccount(account);
        model->bootstrap();
        EXPECT_TRUE(waitUntil([&] { return model->accountsArea().hasBootstrapped(); }));
    }

    // The sheet shown in a window of its own, as the window manager hosts it.
    AddAccountSheet& open(std::optional<MailAccount> editing = std::nullopt) {
        sheet = new AddAccountSheet(model->accountsArea(), model->lock(), model->presentation(), std::move(editing));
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
        db.exec("PRAGMA busy_timeout = 5000;");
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
