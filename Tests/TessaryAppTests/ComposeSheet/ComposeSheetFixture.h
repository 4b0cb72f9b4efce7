// A compose sheet in a window of its own over the real view model and engine: accounts that send
// through the SMTP rig, a store in a folder of its own, the closes and guards its host sees.
#pragma once

#include "OutgoingRig.h"

#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/SQLiteDatabase.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/Compose/ComposeSheet.h"
#include "Views/Compose/RecipientRows.h"
#include "Views/Compose/RecipientTokenField.h"
#include "Views/Compose/TemplateVariableBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace tessary::testing {

using namespace std::chrono_literals;

// Gives each test a mail store, a view model and a sheet window built from scratch, with helpers
// to drive them. SetUp builds the model first; a test then registers an account through sender(),
// which reloads the model, and shows a sheet with open(). The helpers that look inside the sheet
// go through the `sheet` pointer, so they need open() to have run. What the sheet asks of its host
// ends up in closeGuard and closes. readWithPeer stands apart from the fixture and turns the text
// of a message into the JSON that a Python script prints for it.
class ComposeSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearSettingsWithoutBackgroundSync();
        L10n::shared().setPreference(AppLanguage::zhHans);
        // The folder has to exist before the store is built, because SQLite creates a missing
        // database file but not a missing directory.
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        store = std::make_shared<MailStore>(directory / "mail.sqlite");
        auto engine = MailViewModelProbe::makeEngine(store, secrets, MailSyncEngine::Options{.makeSMTPClient = rigSMTPClient});
        model =
            std::make_unique<MailViewModel>(MailWorkspace::over(store, secrets, engine), desktop.services());
        MailViewModelProbe::setSendTiming(*model, 20ms, 50ms);
        model->preferences().setUndoSendDelay(UndoSendDelay::off);
    }
    // The host goes first and takes the sheet with it, while the model the sheet was built over is
    // still alive. The folder is removed only after the model and the store are let go.
    void TearDown() override {
        host.reset();
        model.reset();
        store.reset();
        std::filesystem::remove_all(directory);
        L10n::shared().setPreference(AppLanguage::system);
        QSettings().clear();
    }

    // A rig user sending from an address no other test uses, known to the view model.
    MailAccount sender(const std::string& user, const std::string& name = "Sender") {
        MailAccount account = smtpRigAccount(user, smtp, name);
        // The password is stored before the account reaches the store and the reload, so the model
        // never learns of an account whose secret is still missing.
        secrets->savePassword(DovecotRig::password(user), account.id);
        store->upsertAccount(account);
        reload();
        return account;
    }
    void reload() {
        bool done = false;
        // A named lambda: its captures must outlive the coroutine that reads them.
        auto run = [&]() -> QCoro::Task<> {
            co_await model->reloadAll();
            done = true;
        };
        // A QCoro task starts running when it is called and goes on from the event loop, which
        // waitUntil keeps turning. A failed ASSERT leaves only reload(), not the caller.
        run();
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    static ComposeContext context(const QString& to = {}, const QString& subject = {}, const QString& body = {}) {
        ComposeContext made;
        made.id = Uuid::random();
        made.title = QStringLiteral("新建邮件");
        made.initialTo = to;
        made.initialSubject = subject;
        made.initialBody = body;
        return made;
    }

    // The sheet shown in its own window, as the window manager hosts it.
    ComposeSheet& open(const ComposeContext& made) {
        // A second call replaces the window and deletes the earlier sheet with it, but closes
        // keeps counting on.
        host = std::make_unique<QWidget>();
        host->resize(800, 640);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        sheet = new ComposeSheet(
            composeAreasOf(*model),
            made,
            [this](ComposeSheet::CloseGuard guard) { closeGuard = std::move(guard); },
            [this] {
                // The window is only hidden: the callback runs on behalf of the sheet, and a test
                // can still inspect the sheet after it has closed.
                ++closes;
                host->hide();
            },
            host.get());
        layout->addWidget(sheet);
        host->show();
        // EXPECT is used because ASSERT needs a function returning void. The window must be active
        // before keyboard focus and typed keys can be relied on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        host->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
        return *sheet;
    }

    template <typename T> T* child(const char* name) const { return sheet->findChild<T*>(QString::fromLatin1(name)); }
    // The alert on screen, if any.
    QMessageBox* alert() const {
        // A box that has been dismissed may still be a child of the sheet, so only a visible one
        // counts.
        for (QMessageBox* box : sheet->findChildren<QMessageBox*>())
            if (box->isVisible()) return box;
        return nullptr;
    }
    QString alertTitle() const { return alert() ? alert()->text() : QString(); }
    void press(const QString& buttonText) {
        QMessageBox* box = alert();
        ASSERT_TRUE(box) << buttonText.toStdString();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == buttonText) {
                // Returning at once matters, since the click can close the box whose buttons the
                // loop is walking.
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << buttonText.toStdString();
    }
    QLineEdit* subjectField() const { return sheet->findChild<ComposeSubjectRow*>()->field(); }
    QWidget* recipientRow(RecipientField field) const { return sheet->findChild<RecipientRows*>()->field(field); }
    // Typed into the subject, as a person does.
    void typeSubject(const QString& text) {
        QLineEdit* edit = subjectField();
        edit->setFocus();
        // The cursor moves to the end without selecting, so typing adds to the text: "Re" followed
        // by "x" gives "Rex".
        edit->end(false);
        QTest::keyClicks(edit, text);
    }
    // Runs a coroutine of the sheet to its end.
    template <typename Start> void finish(Start start) {
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await start();
            done = true;
        };
        run();
        ASSERT_TRUE(waitUntil([&] { return done; }, 20s));
    }
    // Reads the store rather than the model, so it shows what was really saved, bodies included.
    std::vector<MailMessage> draftsOf(const MailAccount& account) {
        return store->fetchMessages(
            MailStore::MessageQuery{.folderRole = FolderRole::drafts, .accountId = account.id, .includeBodies = true});
    }
    void execute(const std::string& sql) {
        sqlite::Database db;
        db.open((directory / "mail.sqlite").string());
        // This is a second connection to the store's file; it waits up to five seconds for a lock
        // held by the store instead of failing at once.
        db.exec("PRAGMA busy_timeout = 5000;");
        db.exec(sql);
    }
    QString banner() const {
        return model->presentation().bannerNotice() ? model->presentation().bannerNotice()->message
                                                    : QString();
    }

    SMTPRig smtp;
    // The random part keeps test processes running side by side out of each other's folders.
    std::filesystem::path directory = std::filesystem::temp_directory_path() / ("tessary-compose-" + Uuid::random().string());
    std::shared_ptr<MailStore> store;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<QWidget> host;
    // Owned by host through Qt's parent link; null until open() and not to be used once host is
    // reset.
    ComposeSheet* sheet = nullptr;
    ComposeSheet::CloseGuard closeGuard;
    int closes = 0;
};

// What Python's email package reads in a message the rig received: JSON of read_with_email.py.
inline Json readWithPeer(const std::string& message) {
    const std::string script = std::string(TESSARY_SOURCE_DIR) + "/Tests/Integration/MIMEPeer/read_with_email.py";
    const auto folder = std::filesystem::temp_directory_path() / ("tessary-compose-peer-" + Uuid::random().string());
    std::filesystem::create_directories(folder);
    const auto path = folder / "message.eml";
    // The temporary stream closes at the end of this statement, so the whole message is on disk
    // before Python opens it.
    std::ofstream(path, std::ios::binary) << message;
    std::string output;
    // The time limit ends a stuck script, which would otherwise keep the read loop waiting for
    // ever. Its exit status is then not zero, and the check on pclose fails.
    if (FILE* pipe = ::popen(("timeout 60 /usr/bin/python3 '" + script + "' '" + path.string() + "'").c_str(), "r")) {
        char buffer[65536];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
        EXPECT_EQ(::pclose(pipe), 0);
    }
    std::filesystem::remove_all(folder);
    // With exceptions off, bad or empty output becomes a discarded value and a test failure that
    // prints the output.
    Json parsed = Json::parse(output, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << output;
    // Given an array, the caller gets its first element, as one message went in.
    return parsed.is_array() ? parsed.at(0) : parsed;
}

} // namespace tessary::testing
