// The rules page in a window of its own over the real view model, store and engine, the store
// filled by real syncs of Dovecot rig users (each test its own: u16 to u18, u132 to u135, u161 and u162) or, where
// only folders matter, by the test itself; and the gestures a person drives the form with.
#pragma once

#include "EngineRig.h"
#include "SyncRig.h"

#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/SQLiteDatabase.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/SyncArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/Workspace/MailRuleRow.h"
#include "Views/Workspace/MailRulesManagerView.h"
#include "Views/Workspace/RulesDryRun.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Texts in failure messages as text, not as code units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tessary::testing {

using namespace std::chrono_literals;

// A message as the rig stores it: the sender with or without a name, a date `minute` minutes into
// a fixed day, so that newer mail has a higher number.
inline std::string rigMessage(const std::string& subject, int minute, const std::string& from = "Alice <alice@example.com>") {
    const int hour = 8 + minute / 60;
    char date[64];
    std::snprintf(date, sizeof date, "Tue, 2 Jan 2024 %02d:%02d:00 +0000", hour, minute % 60);
    return "From: " + from + "\r\nTo: Bob <bob@example.com>\r\nSubject: " + subject + "\r\nDate: " + date +
           "\r\nMessage-ID: <" + Uuid::random().string() + "@example.com>\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n";
}

class RulesPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearSettingsWithoutBackgroundSync();
        L10n::shared().setPreference(AppLanguage::zhHans);
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        store = std::make_shared<MailStore>(directory / "mail.sqlite");
        model = std::make_unique<MailViewModel>(MailWorkspace::over(store, secrets), desktop.services());
        QObject::connect(&model->presentation(), &PresentationArea::bannerChanged, model.get(), [this] {
            if (const auto& notice = model->presentation().bannerNotice()) banners.push_back(notice->message);
        });
    }
    void TearDown() override {
        host.reset();
        model.reset();
        store.reset();
        std::filesystem::remove_all(directory);
        L10n::shared().setPreference(AppLanguage::zhHans);
        QSettings().clear();
    }

    // Mail delivered to a rig user, then the user's account synced through the view model.
    MailAccount syncedAccount(const std::string& user, const std::string& name,
                              const std::vector<std::string>& messages) {
        EngineRig::resetUser(user);
        for (const std::string& message : messages) DovecotRig::doveadm({"save", "-u", user, "-m", "INBOX"}, message);
        MailAccount account = dovecotAccount(user);
        account.displayName = name;
        secrets->savePassword(DovecotRig::password(user), account.id);
        store->upsertAccount(account);
        run([&] { return model->reloadAll(); });
        run([&] { return model->sync().syncAccount(account, true); });
        return account;
    }

    // An account with an inbox and an archive, stored by the test and loaded by the model.
    MailAccount seededAccount(const std::string& name, int n) {
        MailAccount account = makeAccount(n);
        account.id = Uuid::random();
        account.displayName = name;
        store->upsertAccount(account);
        store->upsertFolders({makeFolder(account, "INBOX", FolderRole::inbox), makeFolder(account, "Archive", FolderRole::archive)});
        run([&] { return model->reloadAll(); });
        return account;
    }

    // Runs a coroutine of the model to its end.
    template <typename Start> void run(Start start) {
        bool done = false;
        auto task = [&]() -> QCoro::Task<> {
            co_await start();
            done = true;
        };
        task();
        ASSERT_TRUE(waitUntil([&] { return done; }, 60s));
    }

    // The page shown in its own window, as the window manager hosts it.
    MailRulesManagerView& open(ColorScheme scheme = ColorScheme::light, QSize size = QSize(1040, 860)) {
        host = std::make_unique<QWidget>();
        QPalette colors = scheme == ColorScheme::dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette();
        colors.setColor(QPalette::Highlight, accentTint(model->preferences().visualVibe(), scheme));
        host->setPalette(colors);
        host->resize(size);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new MailRulesManagerView(model->workspace(), model->accountsArea(), model->preferences(), {}, host.get());
        layout->addWidget(page);
        QObject::connect(page, &MailRulesManagerView::dryRunStarted, page, [this] { ++dryRuns; });
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        host->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
        return *page;
    }

    // Typed at the end of a field, as a person types: every keystroke right after the other, and
    // what is not ASCII committed by the input method, one character at a time.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->end(false);
        for (const QChar ch : text) {
            if (ch.unicode() >= 0x20 && ch.unicode() < 0x7f) {
                QTest::keyClick(field, char(ch.unicode()));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(ch));
                QCoreApplication::sendEvent(field, &commit);
            }
        }
    }
    static void blank(QLineEdit* field) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
    }
    // Picks the entry with this text with the keyboard, as a person does on a closed picker.
    static void choose(QComboBox* picker, const QString& entry) {
        const int target = picker->findText(entry);
        ASSERT_GE(target, 0) << "no entry " << entry.toStdString();
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_Home);
        for (int i = 0; i < target; ++i) QTest::keyClick(picker, Qt::Key_Down);
        ASSERT_EQ(picker->currentIndex(), target);
    }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    static QStringList entries(QComboBox* picker) {
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
        return texts;
    }

    // Waits for the dry run in flight, then lets a would-be later one have its chance.
    bool settleDryRun() {
        const bool shown = waitUntil([&] { return page->previewResult().has_value(); }, 10s);
        spinFor(400ms);
        return shown;
    }

    QString label(const MailAccount& account) const {
        return model->accountsArea().disambiguatedLabel(account);
    }
    std::string folderId(const MailAccount& account, const std::string& imapName) const {
        return MailFolder::identifier(account.id, imapName);
    }
    std::vector<MailRule> storedRules() { return store->fetchRules(); }
    void execute(const std::string& sql) {
        sqlite::Database db;
        db.open((directory / "mail.sqlite").string());
        db.exec("PRAGMA busy_timeout = 5000;");
        db.exec(sql);
    }
    QString lastBanner() const { return banners.empty() ? QString() : banners.back(); }

    std::filesystem::path directory = std::filesystem::temp_directory_path() / ("tessary-rules-" + Uuid::random().string());
    std::shared_ptr<MailStore> store;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<QWidget> host;
    MailRulesManagerView* page = nullptr;
    int dryRuns = 0;
    std::vector<QString> banners;
};

} // namespace tessary::testing
