// Every screen a person reaches, walked in English and in Japanese on the demo workspace and on a
// Dovecot account, and a set of banners that real failures raise (a store that refuses a write, a
// server that refuses a login and a folder): no text shows Chinese that is not the person's data.
#include "ScreenLanguageFixture.h"

#include "EngineRig.h"
#include "SyncRig.h"

#include "Demo/DemoDataSeeder.h"
#include "Desktop/LaunchAtLoginService.h"
#include "MailModelBuilders.h"
#include "RecordingDesktopServices.h"
#include "Shell/AppDelegate.h"
#include "Shell/ComposeWindowManager.h"
#include "Shell/MenuBarExtra.h"
#include "Shell/MessageReaderWindowManager.h"
#include "Shell/SettingsWindowManager.h"
#include "Shell/StandaloneWindows.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "Storage/SQLiteDatabase.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MailWorkspace.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/SyncArea.h"
#include "ViewModels/Windows.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/MainWindow/TopChromeBar.h"
#include "Views/Reader/ReaderActionBar.h"
#include "Views/Settings/AccountsSettingsView.h"
#include "Views/Sidebar/CustomAccountSidebarItem.h"
#include "Views/Sidebar/SidebarRow.h"
#include "Views/Sidebar/SidebarView.h"

#include <QDialog>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Runs a coroutine to its end from plain test code: the wrapper awaits the task and sets `done`,
// while waitUntil keeps the event loop turning for up to 60 seconds. If the task throws or never
// ends, the flag stays false and the result is false, so callers wrap the call in ASSERT_TRUE.
template <typename Start> bool finish(Start start) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await start();
        done = true;
    };
    run();
    return waitUntil([&] { return done; }, 60s);
}

// Makes the store refuse every change to a message row, the way a full or damaged disk would.
void refuseMessageChanges(const std::filesystem::path& database) {
    // A second connection to the same file is enough, because a trigger is part of the database's
    // schema and so also binds the connection the store already holds.
    sqlite::Database db;
    db.open(database.string());
    // The store may hold a lock at this moment; SQLite then retries for up to 5000 ms before the
    // next statement fails as busy.
    db.exec("PRAGMA busy_timeout = 5000;");
    // ABORT undoes the refused statement and reports 'disk refused' as its error. Only UPDATE on
    // `messages` is caught: reads, inserts and other tables go on working, so the screens can
    // still load.
    db.exec("CREATE TRIGGER refuse_update BEFORE UPDATE ON messages BEGIN SELECT RAISE(ABORT, 'disk refused'); END;");
}

// Holds one running application per test and gathers what it shows. A test prepares the store,
// sets the language and calls start(); each walk() then appends the texts it read to `shown`, and
// expectAllIn() judges them together at the end.
class ScreenLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        clearSettingsWithoutBackgroundSync();
        // Each test begins in Chinese and switches to its own language later, so a text that fails
        // to follow the switch shows up as Chinese.
        L10n::shared().setPreference(AppLanguage::zhHans);
        // The directory is the same for every test in this process, so mail from a test before
        // must be gone before the store opens its file.
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        store = std::make_shared<MailStore>(database());
    }
    void TearDown() override {
        // Dialogs still open after a failed test are dismissed while the objects behind them are
        // alive.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->reject();
        // The tray menu, the Settings window and the main window were built over the model or
        // attached to it, so they go before it. The store follows the model, and the files are
        // deleted only after the test has let go of the store.
        tray.reset();
        settings.reset();
        window.reset();
        model.reset();
        windows = {};
        store.reset();
        std::filesystem::remove_all(directory);
        L10n::shared().setPreference(AppLanguage::zhHans);
        QSettings().clear();
    }

    std::filesystem::path database() const { return directory / "mail.sqlite"; }

    // The view model over the test's store, with the real standalone windows, Settings window and
    // tray menu, and its main window shown.
    void start() {
        // The model and the standalone windows need each other, so they are joined in two steps:
        // the windows are installed in `services` before these move into the model, and attach()
        // hands them the model once it exists.
        DesktopServices services = desktop.services();
        windows = StandaloneWindows::install(services);
        settings = std::make_unique<SettingsWindowManager>();
        // The member is looked up when the callback runs, so `settings` must still exist whenever
        // the model may ask for the Settings window.
        services.openSettings = [this] { settings->open(); };
        model = std::make_unique<MailViewModel>(MailWorkspace::over(store, secrets), std::move(services));
        windows.attach(*model);
        settings->attach(*model);
        // Connected before bootstrap, so that banners raised while the model loads are recorded
        // too. A change that clears the banner carries no notice and adds nothing. With the model
        // as context object, the connection ends when the model is destroyed.
        QObject::connect(&model->presentation(), &PresentationArea::bannerChanged, model.get(), [this] {
            if (const auto& notice = model->presentation().bannerNotice()) banners.push_back(*notice);
        });
        ASSERT_TRUE(finish([&] { return model->bootstrap(); }));
        ASSERT_TRUE(waitUntil([&] { return model->accountsArea().hasBootstrapped(); }));
        window = std::make_unique<MainWindow>(*model);
        window->resize(1260, 780);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The answer is fixed so that the tray menu does not depend on the desktop the tests run
        // on; it has to be set before the delegate is passed to MenuBarExtra.
        delegate.isSystemTrayAvailable = [] { return true; };
        tray = std::make_unique<MenuBarExtra>(model->accountsArea(), model->windows(), model->sync(), model->presentation(),
                                              delegate, launchAtLogin);
    }

    // What the person's data is now: the mail, the accounts and folders, the contacts and rules.
    UserData userData() const {
        // Built anew from the present state at each call, so it has to be read after the walks:
        // data that appears during a walk, such as synced mail, would otherwise count as
        // untranslated text.
        UserData data;
        const auto addMessage = [&](const MailMessage& message) {
            data.add(message.subject);
            data.add(message.snippet);
            data.add(message.from.name);
            data.add(message.from.address);
            for (const auto* list : {&message.to, &message.cc})
                for (const EmailAddress& address : *list) {
                    data.add(address.name);
                    data.add(address.address);
                }
            for (const MailAttachment& attachment : message.attachments) data.add(attachment.filename);
            data.add(message.privateNote);
        };
        for (const MailMessage& message : model->list().messages()) addMessage(message);
        // The list holds just the messages of the current view, while other screens show other
        // mail, so the store is read as well. A message found in both is added twice, which is
        // harmless: the second replacement finds nothing left to take out.
        for (const MailMessage& message : store->fetchMessages(MailStore::MessageQuery{.limit = 5000, .includeBodies = true}))
            addMessage(message);
        for (const AttachmentCatalogItem& item : store->fetchAllAttachments("", AttachmentCategory::all, std::nullopt, 5000)) {
            data.add(item.filename);
            data.add(item.messageSubject);
            data.add(item.senderName);
            data.add(item.senderAddress);
        }
        if (const auto& detail = model->reader().selectedMessageDetail()) addMessage(*detail);
        for (const MailAccount& account : model->accountsArea().accounts()) {
            data.add(account.displayName);
            data.add(account.emailAddress);
            data.add(account.username);
        }
        // Only the names of custom folders are the person's own. The names of folders with a
        // built-in role are the application's words, so leaving them out here makes an
        // untranslated one a finding.
        for (const auto& [account, folders] : model->accountsArea().foldersByAccount())
            for (const MailFolder& folder : folders)
                if (folder.role == FolderRole::custom) data.add(folder.displayName);
        for (const MailContact& contact : model->workspace().contacts()) {
            data.add(contact.name);
            data.add(contact.email);
            data.add(contact.groupName);
            data.add(contact.note);
        }
        for (const MailRule& rule : model->workspace().rules()) {
            data.add(rule.name);
            data.add(rule.matchKeyword);
        }
        for (const SavedSearchView& search : model->workspace().savedSearches()) data.add(search.name);
        // The built-in templates are data as they are sent, variable names in braces included.
        for (const MailTemplate& mailTemplate : model->workspace().templates()) {
            data.add(mailTemplate.name);
            data.add(mailTemplate.category);
            data.add(mailTemplate.subject);
            // The preview shows the subject with its variables filled.
            QString subject = QRegularExpression::escape(QString::fromStdString(mailTemplate.subject));
            subject.replace(QRegularExpression(QStringLiteral(R"(\\\{\\\{.*?\\\}\\\})")), QStringLiteral(".*"));
            data.addPattern(subject);
            // Added line by line, because a view may show or cut a body at its line breaks and the
            // whole body would then not be found in the text. Blank lines are dropped by add().
            for (const QString& line : QString::fromStdString(mailTemplate.body).split(QLatin1Char('\n'))) data.add(line);
            for (const std::string& name : MailTemplate::extractPlaceholders({mailTemplate.subject, mailTemplate.body}))
                data.add("{{" + name + "}}");
        }
        // These four count as data whether or not a template at hand uses them.
        for (const char* variable : {"{{日期}}", "{{发件人}}", "{{收件人}}", "{{项目名}}"}) data.add(QString::fromUtf8(variable));
        // What the library or a server said of a failure, shown after the row's own words.
        for (const QString& description : errorDescriptions) data.add(description);
        return data;
    }

    // Shows `screen` (what `open` opens), reads every window, closes it again.
    void walk(const QString& screen, const std::function<void()>& open, const std::function<void()>& close = {}) {
        // Names the screen in any failure raised while it opens, is read or closes.
        SCOPED_TRACE(screen.toStdString());
        if (open) open();
        // Gives the event loop time to lay out the screen and run queued updates before the texts
        // are read.
        spinFor(150ms);
        const std::vector<ShownText> texts = textsOfShownWindows(screen);
        EXPECT_FALSE(texts.empty());
        QStringList windows;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) windows << QLatin1String(top->metaObject()->className());
        std::cout << screen.toStdString() << ": " << texts.size() << " texts in " << windows.join(u", ").toStdString()
                  << std::endl;
        // Texts are only collected here and not yet judged, since the person's data is complete
        // only after the last screen. Texts of windows that stay open are added again by each
        // walk; findChinese drops the repeats.
        shown.insert(shown.end(), texts.begin(), texts.end());
        if (close) close();
        spinFor(50ms);
    }

    // The main window's screens, its menus and overlays, the tool pages, the standalone windows,
    // Settings, the tray menu and the folder dialogs.
    void walkEveryScreen() {
        ASSERT_FALSE(model->list().visibleMessages().empty());
        // A copy, because the walks below change the page and the selection and with them the list
        // it came from.
        const MailMessage first = model->list().visibleMessages().front();
        ASSERT_TRUE(finish([&] { return model->list().selectMessage(first.id, false); }));
        // The action bar appears some time after the selection, and the steps below need both the
        // bar and the loaded message detail.
        ASSERT_TRUE(waitUntil([&] { return window->findChild<ReaderActionBar*>() != nullptr; }));
        const MailMessage message = *model->reader().selectedMessageDetail();
        expandEveryAccount();
        walk(QStringLiteral("main window"), [&] {
            // Sends the signal a menu gives before it opens, so that entries filled at that moment
            // exist without the menu being popped up.
            for (ReaderActionBar* bar : window->findChildren<ReaderActionBar*>()) emit bar->moreMenu()->aboutToShow();
        });
        walk(QStringLiteral("preferences menu"), [&] {
            PreferencesMenuButton* preferences = window->topBar()->preferencesButton();
            QTest::mouseClick(preferences, Qt::LeftButton);
            EXPECT_TRUE(waitUntil([&] { return preferences->menu() && preferences->menu()->isVisible(); }));
        }, [&] { window->topBar()->preferencesButton()->menu()->hide(); });
        for (CustomAccountSidebarItem* account : window->findChildren<CustomAccountSidebarItem*>()) {
            walk(QStringLiteral("account menu"), [&] { account->openHeaderMenu(account->mapToGlobal(QPoint(0, 0))); },
                 [&] {
                     // The walk does not keep the menu it opened, so every menu of the window is
                     // hidden; one left open would be read again as part of the next screen.
                     for (QMenu* menu : window->findChildren<QMenu*>()) menu->hide();
                 });
        }
        for (const WorkspaceToolPage page : allCases<WorkspaceToolPage>()) {
            walk(QStringLiteral("tool page ") + QString::fromUtf8(rawValue(page)), [&] {
                model->navigation().openTool(page);
                // openTool is not awaited, so the page gets 300 ms to load on top of the 150 ms
                // that walk() waits.
                spinFor(300ms);
            });
        }
        // Leaves the last tool page and selects the message again, so that the overlays below open
        // over the mail screen.
        ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox)); }));
        ASSERT_TRUE(finish([&] { return model->list().selectMessage(first.id, false); }));
        walk(QStringLiteral("command palette"), [&] { model->presentation().showCommandPalette(true); },
             [&] { model->presentation().showCommandPalette(false); });
        walk(QStringLiteral("shortcut guide"), [&] { model->presentation().showShortcutGuide(true); },
             [&] { model->presentation().showShortcutGuide(false); });
        walk(QStringLiteral("account sheet"), [&] { model->presentation().showAddAccount(); },
             [&] { model->presentation().dismissAccountSheet(); });
        // Takes the first account, so there must be at least one; the tests that call
        // walkEveryScreen add theirs before start().
        walk(QStringLiteral("account sheet, editing"),
             [&] { model->presentation().editAccount(model->accountsArea().accounts().front()); },
             [&] { model->presentation().dismissAccountSheet(); });
        walk(QStringLiteral(".eml preview"), [&] { model->presentation().previewEML(message); },
             [&] { model->presentation().closeEMLPreview(); });
        walk(QStringLiteral("compose"), [&] { model->windows().openCompose(); }, [&] { closeStandaloneWindows(); });
        walk(QStringLiteral("reply"), [&] { model->windows().openReply(message, true); }, [&] { closeStandaloneWindows(); });
        walk(QStringLiteral("standalone reader"), [&] { model->windows().openMessageInStandaloneWindow(message); },
             [&] { closeStandaloneWindows(); });
        walk(QStringLiteral("settings"), [&] {
            settings->open();
            EXPECT_TRUE(waitUntil([&] { return settings->window() && settings->window()->isVisible(); }));
        }, [&] { settings->closeWindow(); });
        walk(QStringLiteral("tray menu"), [&] {
            emit tray->menu()->aboutToShow();
            tray->menu()->popup(QPoint(10, 10));
        }, [&] { tray->menu()->hide(); });
        // The folder dialogs and the empty-trash alert, from the menus a person opens them with.
        for (const char* entry : {"新建文件夹…", "重命名文件夹…", "清空全部废纸篓…"}) {
            // The entries are listed by their Chinese keys and looked up by the text in effect, as
            // a menu shows it. An entry that no menu has is passed over without a failure.
            QAction* action = actionNamed(L10n::shared().t(QString::fromUtf8(entry)));
            if (!action) continue;
            // trigger() has to return while the dialog is still open, since walk() reads the texts
            // after it; a dialog that ran its own event loop would hold the walk until someone
            // closed it.
            walk(QStringLiteral("dialog of ") + QString::fromUtf8(entry), [&] { action->trigger(); }, [&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) dialog->reject();
            });
        }
    }

    // Opens every account's folder tree in the sidebar, as a person clicks its chevron.
    void expandEveryAccount() {
        SidebarView* sidebar = window->findChild<SidebarView*>();
        ASSERT_NE(sidebar, nullptr);
        // Goes by index and asks the sidebar for its items on each turn, because a click may make
        // it rebuild them. `item` is therefore not used after the click.
        for (std::size_t i = 0; i < sidebar->accountItems().size(); ++i) {
            CustomAccountSidebarItem* item = sidebar->accountItems()[i];
            // The chevron toggles, so a click on an open account would close it.
            if (item->inputs().isExpanded) continue;
            item->chevron()->click();
            // The size is checked first, as the list may be shorter while it is being rebuilt.
            EXPECT_TRUE(waitUntil([&] { return sidebar->accountItems().size() > i && sidebar->accountItems()[i]->inputs().isExpanded; }));
        }
        spinFor(200ms);
    }

    // Finds a menu entry by its exact text, or returns null. The menus are opened and hidden first
    // so that they exist as children of the window, then all menus found there are searched and
    // the first match wins. The action belongs to its menu, so use it before the menu is filled
    // again.
    QAction* actionNamed(const QString& text) const {
        for (CustomAccountSidebarItem* account : window->findChildren<CustomAccountSidebarItem*>()) {
            QMenu* menu = account->openHeaderMenu(account->mapToGlobal(QPoint(0, 0)));
            menu->hide();
        }
        for (SidebarRow* row : window->findChildren<SidebarRow*>())
            if (QMenu* menu = row->openContextMenu(row->mapToGlobal(QPoint(0, 0)))) menu->hide();
        for (QMenu* menu : window->findChildren<QMenu*>()) {
            // A menu filled as it opens has its present entries only after this signal, so it
            // comes before actions() is read.
            emit menu->aboutToShow();
            for (QAction* action : menu->actions())
                if (action->text() == text) return action;
        }
        return nullptr;
    }

    void closeStandaloneWindows() {
        // Closes whatever is visible apart from the main window and menus, so a caller need not
        // know which window its action opened.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != window.get() && top->isVisible() && !qobject_cast<QMenu*>(top)) top->close();
        spinFor(100ms);
    }

    // The banners raised since `from`, their texts without an error's own description.
    std::vector<ShownText> bannerTexts(std::size_t from, const std::vector<QString>& descriptions) const {
        // Each description is replaced by a space, which keeps the words around it apart. No
        // widget is recorded for a banner, so `classes` stays empty, and as all share one `where`,
        // findChinese reports the same wrong text once.
        std::vector<ShownText> texts;
        for (std::size_t i = from; i < banners.size(); ++i) {
            QString text = banners[i].message;
            for (const QString& description : descriptions) text.replace(description, QStringLiteral(" "));
            texts.push_back({QStringLiteral("banner"), text, {}});
        }
        return texts;
    }

    // Fails with every text in the wrong language, naming its widget.
    void expectAllIn(AppLanguage language, std::size_t atLeast = 1000) {
        const LanguageFindings findings = findChinese(shown, language, userData());
        // Guards against passing on nothing: with no texts read there would be no findings either.
        // The count includes repeats, so the main window's texts count once for each walk they
        // were open in.
        EXPECT_GE(shown.size(), atLeast);
        EXPECT_TRUE(findings.wrong.empty()) << findings.wrong.size() << " texts not in " << rawValue(language) << ":"
                                            << describe(findings.wrong);
    }

    // The process id keeps test processes that run side by side out of each other's files.
    const std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                            ("tessary-screen-language-" + std::to_string(::getpid()));
    RecordingDesktop desktop;
    std::shared_ptr<MailStore> store;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    StandaloneWindows windows;
    std::unique_ptr<SettingsWindowManager> settings;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<MainWindow> window;
    AppDelegate delegate;
    LaunchAtLoginService launchAtLogin{QStringLiteral("/usr/bin/Tessary")};
    std::unique_ptr<MenuBarExtra> tray;
    // In the order they were raised. Tests remember the size before a step and read from that
    // index on to get the step's own banners.
    std::vector<BannerNotice> banners;
    // Filled by the Dovecot test before its last check; userData() adds these so that an error's
    // own words on any screen are not counted as untranslated.
    std::vector<QString> errorDescriptions;
    std::vector<ShownText> shown;
};

class ScreenLanguageByLanguage : public ScreenLanguage, public ::testing::WithParamInterface<AppLanguage> {};

TEST_P(ScreenLanguageByLanguage, WelcomePageWithoutAnAccount) {
    L10n::shared().setPreference(GetParam());
    start();
    ASSERT_TRUE(waitUntil([&] { return window->welcomePage() && window->welcomePage()->isVisible(); }));
    // The page is already on screen, so there is nothing to open or close.
    walk(QStringLiteral("welcome page"), {});
    walk(QStringLiteral("tray menu"), [&] { emit tray->menu()->aboutToShow(); tray->menu()->popup(QPoint(10, 10)); },
         [&] { tray->menu()->hide(); });
    expectAllIn(GetParam(), 100);
}

TEST_P(ScreenLanguageByLanguage, EveryScreenOfTheDemoWorkspace) {
    // Seeded before the switch of language, so the demo data is created while Chinese is in
    // effect, in both runs.
    DemoDataSeeder::seedDemoAccounts(*store);
    L10n::shared().setPreference(GetParam());
    start();
    ASSERT_TRUE(waitUntil([&] { return model->list().visibleMessages().size() >= 3; }));
    walkEveryScreen();
    expectAllIn(GetParam());
}

// Banners of changes that succeed and of a store that refuses them.
TEST_P(ScreenLanguageByLanguage, BannersOfTheDemoWorkspaceAndOfAStoreThatRefuses) {
    DemoDataSeeder::seedDemoAccounts(*store);
    L10n::shared().setPreference(GetParam());
    start();
    ASSERT_TRUE(waitUntil([&] { return model->list().visibleMessages().size() >= 3; }));
    // Both are copied before the changes below, which may take messages out of the visible list.
    const MailMessage first = model->list().visibleMessages().at(0);
    const MailMessage second = model->list().visibleMessages().at(1);
    ASSERT_TRUE(finish([&] { return model->actions().setLabel(MailLabelColor::green, first); }));
    ASSERT_TRUE(finish([&] { return model->actions().snoozeMessage(first, Date::now().addingSeconds(3600)); }));
    ASSERT_TRUE(finish([&] { return model->actions().archiveMessage(second); }));
    ASSERT_TRUE(finish([&] { return model->actions().undoLastDelete(); }));
    ASSERT_TRUE(finish([&] { return model->actions().markAllVisibleUnreadAsRead(); }));
    model->presentation().copyToClipboard(QStringLiteral("493021"), L10n::shared().t(QStringLiteral("验证码")));
    // Marks where the refused changes begin: with six banners so far, theirs start at index 6. The
    // trigger must come after this point, since it refuses every later update of a message,
    // including those expected to succeed.
    const std::size_t successes = banners.size();
    EXPECT_GE(successes, 6u);
    refuseMessageChanges(database());
    ASSERT_TRUE(finish([&] { return model->actions().setLabel(MailLabelColor::blue, first); }));
    ASSERT_TRUE(finish([&] { return model->actions().toggleStarred(first); }));
    ASSERT_TRUE(finish([&] { return model->actions().saveNote(QStringLiteral("call back"), first); }));
    ASSERT_GT(banners.size(), successes);
    for (std::size_t i = successes; i < banners.size(); ++i) EXPECT_TRUE(banners[i].isError) << banners[i].message.toStdString();
    // The store's own description of the refusal stays as the library gives it.
    std::vector<QString> descriptions;
    // Makes a refused change directly on the store to learn the error's exact wording, so that it
    // can be cut out of the banners and only the application's own words are judged.
    try {
        store->setMessageLabel(first.id, MailLabelColor::blue);
    } catch (const TessaryError& error) {
        descriptions.push_back(QString::fromStdString(error.description()));
    }
    // Fails if the store accepted the change, in which case the trigger would not have been in
    // force.
    ASSERT_FALSE(descriptions.empty());
    shown = bannerTexts(0, descriptions);
    // Nine is the six successful steps and the three refused ones, with at least one banner for
    // each.
    expectAllIn(GetParam(), 9);
}

// A Dovecot account: its folders as the server lists them, every screen over them, and the
// banners of a server that refuses a sign-in and a folder.
TEST_P(ScreenLanguageByLanguage, EveryScreenAndTheRefusalsOfADovecotAccount) {
    // Each language has its own mail user, so neither run finds the folders and mail of the other.
    const std::string user = GetParam() == AppLanguage::en ? "lang01" : "lang02";
    EngineRig::resetUser(user);
    // Created on the server beforehand so that creating "Archive" again further down is refused.
    DovecotRig::doveadm({"mailbox", "create", "-u", user, "Archive"});
    DovecotRig::doveadm({"save", "-u", user, "-m", "INBOX"},
                        "From: Alice <alice@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: Quarterly numbers\r\n"
                        "Date: Tue, 2 Jan 2024 08:00:00 +0000\r\nMessage-ID: <screen-language@example.com>\r\n"
                        "Content-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n");
    MailAccount account = dovecotAccount(user);
    account.displayName = "Work";
    secrets->savePassword(DovecotRig::password(user), account.id);
    store->upsertAccount(account);
    // The same user with a wrong password: the server is reachable and only the sign-in fails.
    MailAccount refused = dovecotAccount(user, "custom", 2);
    refused.displayName = "Old password";
    secrets->savePassword("not-the-password", refused.id);
    store->upsertAccount(refused);
    L10n::shared().setPreference(GetParam());
    start();
    // Only the working account is synced here; the refused one waits until the banner count has
    // been taken, so that its failure is among the banners checked below.
    ASSERT_TRUE(finish([&] { return model->sync().syncAccount(account, true); }));
    ASSERT_TRUE(waitUntil([&] { return !model->list().visibleMessages().empty(); }));
    walkEveryScreen();
    // The server's INBOX, which the library names in Chinese, reads in the person's language.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const ShownText& text) {
        // `classes` holds the widget's own class and those of its parents, so a label inside the
        // folder row matches as well. The name includes the namespace, as Qt's meta-object gives
        // it.
        return text.classes.contains(QStringLiteral("tessary::SidebarFolderRow")) &&
               text.text == L10n::shared().t(QStringLiteral("收件箱"));
    }));

    const std::size_t before = banners.size();
    ASSERT_TRUE(finish([&] { return model->sync().syncAccount(refused, false); }));
    ASSERT_TRUE(finish([&] { return model->workspace().createCustomFolder(QStringLiteral("Archive"), account); }));
    ASSERT_GE(banners.size(), before + 2);
    // The server's and the library's own words stay as they come.
    std::vector<QString> descriptions;
    // The errors saved with the accounts are taken as well, since a view may show one without the
    // words a banner puts before it.
    for (const MailAccount& stored : store->fetchAccounts())
        if (stored.lastError) descriptions.push_back(QString::fromStdString(*stored.lastError));
    for (std::size_t i = before; i < banners.size(); ++i) {
        EXPECT_TRUE(banners[i].isError) << banners[i].message.toStdString();
        const QString text = banners[i].message;
        // The row's own words end at its first colon.
        const qsizetype english = text.indexOf(QStringLiteral(": ")), fullWidth = text.indexOf(QStringLiteral("："));
        // Takes the earlier of the two kinds of colon, or -1 if there is none. In "Sync failed:
        // timeout" the colon is at 11 and two characters are skipped, so the description is
        // "timeout"; a full-width colon has no space after it and only one is skipped.
        const qsizetype colon = english < 0 ? fullWidth : fullWidth < 0 ? english : std::min(english, fullWidth);
        if (colon > 0) descriptions.push_back(text.mid(colon + (colon == english ? 2 : 1)));
    }
    // Has to be set before expectAllIn, which reads it through userData(); the descriptions also
    // appear in the sidebar, where bannerTexts does not remove them.
    errorDescriptions = descriptions;
    const std::vector<ShownText> refusals = bannerTexts(before, descriptions);
    // Appended, so that the texts of the screens walked above are still judged.
    shown.insert(shown.end(), refusals.begin(), refusals.end());
    // The sidebar shows the refused account's error too.
    expandEveryAccount();
    walk(QStringLiteral("main window after the refusals"), {});
    expectAllIn(GetParam());
}

// Chinese is not among the languages, because the check looks for Chinese that should not be
// there.
INSTANTIATE_TEST_SUITE_P(InEnglishAndJapanese, ScreenLanguageByLanguage,
                         ::testing::Values(AppLanguage::en, AppLanguage::ja),
                         [](const ::testing::TestParamInfo<AppLanguage>& info) {
                             // The name becomes part of the test's name, where GoogleTest wants
                             // letters and digits and no duplicates. Any value other than English
                             // is called Japanese, so a third language needs a name of its own
                             // here.
                             return info.param == AppLanguage::en ? std::string("English") : std::string("Japanese");
                         });

} // namespace
} // namespace tessary::testing
