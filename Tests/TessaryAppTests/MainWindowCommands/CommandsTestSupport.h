// The main window over the demo workspace (a real store, accounts that never reach a server),
// shown and active on the test's own display, and the key presses the tests drive it with.
#pragma once

#include "Demo/DemoDataSeeder.h"
#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/MailStore.h"
#include "Storage/StorageLocationManager.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/DesignSystem/MailWebView.h"
#include "Views/MainWindow/FocusKind.h"
#include "Views/MainWindow/KeyboardListMonitor.h"
#include "Views/MainWindow/MainMenuBar.h"
#include "Views/MainWindow/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tessary::testing {

// Runs one of the view model's coroutines to its end on the event loop.
template <typename Task> bool finish(Task task) {
    bool done = false;
    [](Task task, bool& done) -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    }(std::move(task), done);
    return waitUntil([&] { return done; });
}

// Where a key press lands: the focus widget, else the active window.
inline QWidget* keyTarget() {
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    return QApplication::activeWindow();
}

inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = keyTarget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
}

inline void type(char character) {
    QWidget* target = keyTarget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, character);
}

// A key pressed on the X server, as a person would (xdotool's key names).
inline void pressOnDisplay(const QString& keys) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}), 0);
}

inline bool activate(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window) && waitUntil([&] { return QApplication::activeWindow() == &window; });
}

// A mail web view showing a short body, with the keyboard focus in it.
inline MailWebView* focusedWebView(QWidget* parent, const QRect& geometry) {
    auto* view = new MailWebView(parent);
    bool loaded = false;
    QObject::connect(view, &MailWebView::loadFinished, view, [&loaded] { loaded = true; });
    view->setGeometry(geometry);
    view->show();
    view->setHtmlContent(QStringLiteral("<p>Body text</p>"));
    EXPECT_TRUE(waitUntil([&] { return loaded && view->webView()->focusProxy(); }, std::chrono::seconds(20)));
    // The web engine's first view takes the display's focus away from the window on some servers.
    EXPECT_TRUE(activate(*parent->window()));
    view->webView()->setFocus();
    EXPECT_TRUE(waitUntil([] { return activeFocusKind() == FocusKind::webView; }));
    return view;
}

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearSettingsWithoutBackgroundSync();
        L10n::shared().setPreference(AppLanguage::zhHans);
        const auto database = StorageLocationManager::activeDatabaseURL();
        std::filesystem::remove_all(database.parent_path());
        std::filesystem::create_directories(database.parent_path());
        {
            MailStore store(database);
            DemoDataSeeder::seedDemoAccounts(store);
        }
        model = std::make_unique<MailViewModel>(desktop.services());
        ASSERT_TRUE(finish(model->bootstrap()));
        ASSERT_TRUE(waitUntil([&] { return model->accountsArea().hasBootstrapped() && model->list().visibleMessages().size() >= 3; }));
        window = std::make_unique<MainWindow>(*model);
        window->resize(1260, 780);
        ASSERT_TRUE(activate(*window));
    }
    void TearDown() override {
        window.reset();
        model.reset();
        L10n::shared().setPreference(AppLanguage::zhHans);
        QSettings().clear();
    }

    MainMenuBar& menu() const { return *qobject_cast<MainMenuBar*>(window->menuBar()); }
    QAction* item(MenuCommand command) const { return menu().action(command); }

    // Shows the n-th visible message (0-based) in the reader, without marking it read.
    const MailMessage& showMessage(std::size_t index = 0) {
        std::optional<std::string> id = model->list().visibleMessages().at(index)->id;
        EXPECT_TRUE(finish(model->list().selectMessage(id, false)));
        EXPECT_TRUE(waitUntil([&] { return model->reader().selectedMessageDetail().has_value(); }));
        return *model->reader().selectedMessageDetail();
    }
    // Takes the focus off every text: the window itself holds it.
    void focusWindowItself() {
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        window->setFocus();
    }

    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<MainWindow> window;
};

} // namespace tessary::testing
