// A view model over a stored demo inbox whose desktop services carry the real reader and compose
// window managers, and a main window shown and active beside them.
#pragma once

#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "Shell/ComposeWindowManager.h"
#include "Shell/MessageReaderWindowManager.h"
#include "Shell/StandaloneWindows.h"
#include "StoredWorkspace.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Windows.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/StandaloneWindows/StandaloneMessageWindowView.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tessary::testing {

inline void saveWindowScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/standalonewindows");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

class StandaloneWindowsTest : public StoredWorkspace {
protected:
    void SetUp() override {
        StoredWorkspace::SetUp();
        L10n::shared().setPreference(AppLanguage::zhHans);
        DesktopServices services = desktop.services();
        windows = StandaloneWindows::install(services);
        model = std::make_unique<MailViewModel>(std::move(services));
        windows.attach(*model);
    }
    void TearDown() override {
        mainWindow.reset();
        windows = {};
        StoredWorkspace::TearDown();
        L10n::shared().setPreference(AppLanguage::zhHans);
    }

    MessageReaderWindowManager& readers() { return *windows.readers; }
    ComposeWindowManager& composers() { return *windows.composers; }

    // A demo account (nothing reaches a server) with `count` stored inbox messages, newest first
    // in the list, and the view model started over it.
    // `count` stored inbox messages "Message 1"…; `adjust` may change each before it is stored.
    void seedInbox(int count, const std::function<void(MailMessage&)>& adjust = {}) {
        account = makeAccount(1);
        account.isDemo = true;
        seed->upsertAccount(account);
        inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        seed->upsertFolders({inbox});
        for (int uid = 1; uid <= count; ++uid) {
            MailMessage message = makeMessage(inbox, static_cast<std::uint32_t>(uid), "Message " + std::to_string(uid));
            message.textBody = "Body of message " + std::to_string(uid);
            message.isBodyLoaded = true;
            message.isRead = true;
            if (adjust) adjust(message);
            seed->upsertMessage(message);
        }
        started();
        ASSERT_TRUE(waitUntil([&] { return model->list().visibleMessages().size() == static_cast<std::size_t>(count); }));
    }
    const MailMessage& listed(std::size_t index) const { return model->list().visibleMessages().at(index); }

    // The main window at `topLeft`, shown and made the active window.
    MainWindow& showMainWindow(QPoint topLeft = {200, 100}) {
        mainWindow = std::make_unique<MainWindow>(*model);
        mainWindow->resize(1260, 780);
        mainWindow->move(topLeft);
        mainWindow->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(mainWindow.get()));
        activate(mainWindow.get());
        return *mainWindow;
    }
    static void activate(QWidget* window) {
        window->activateWindow();
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    }

    // The one window a manager opened since `before`.
    template <typename Manager> static Uuid newWindowId(const Manager& manager, const std::vector<Uuid>& before) {
        for (const Uuid& id : manager.windowIds())
            if (std::find(before.begin(), before.end(), id) == before.end()) return id;
        ADD_FAILURE() << "no new window";
        return {};
    }
    Uuid openReader(const MailMessage& message) {
        const auto before = readers().windowIds();
        model->windows().openMessageInStandaloneWindow(message);
        const Uuid id = newWindowId(readers(), before);
        if (QWidget* window = readers().window(id)) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return id;
    }
    // Waits until the window's own loading has finished.
    void settle(const Uuid& readerId) {
        EXPECT_TRUE(waitUntil([&] {
            StandaloneMessageWindowView* view = readers().view(readerId);
            return view && !view->isLoadingBody() && !view->threadMessages().empty();
        }));
    }

    StandaloneWindows windows;
    std::unique_ptr<MainWindow> mainWindow;
    MailAccount account;
    MailFolder inbox;
};

} // namespace tessary::testing
