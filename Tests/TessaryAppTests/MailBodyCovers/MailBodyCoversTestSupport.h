// The main window on a real display with a window manager, over a stored inbox whose first
// message has an HTML body painted in the marker colour with a big phrase, and the real reader
// and compose window managers beside it. Whole-display shots tell whether the body (the web
// engine's own surface) shows where something should cover it.
#pragma once

#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "ScreenPixels.h"
#include "Shell/MessageReaderWindowManager.h"
#include "Shell/StandaloneWindows.h"
#include "StoredWorkspace.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/DesignSystem/MailWebView.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/MainWindow/PaneArea.h"
#include "Views/Reader/ReaderBodyArea.h"
#include "Views/Reader/ReaderPaneView.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tessary::testing {

using namespace std::chrono_literals;

// A newsletter whose whole body is the marker colour, with a one-time code in a big phrase.
inline const char* markerBody() {
    return "<html><body style=\"margin:0\"><div style=\"background:#ff00ff;color:#ffffff;font:bold 64px sans-serif;"
           "padding:48px;min-height:3000px\">YOUR CODE 918273<p style=\"color:#ff00ff;background:#ffffff\">"
           "MAGENTA PHRASE</p></div></body></html>";
}

class MailBodyCoversTest : public StoredWorkspace {
protected:
    void SetUp() override {
        StoredWorkspace::SetUp();
        L10n::shared().setPreference(AppLanguage::en);
        QSettings().setValue(QStringLiteral("tessary.appearance"), QStringLiteral("light"));
        DesktopServices services = desktop.services();
        windows = StandaloneWindows::install(services);
        model = std::make_unique<MailViewModel>(std::move(services));
        windows.attach(*model);

        account = makeAccount(1);
        account.isDemo = true;
        seed->upsertAccount(account);
        inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        seed->upsertFolders({inbox});
        for (std::uint32_t uid = 1; uid <= 3; ++uid) {
            MailMessage message = makeMessage(inbox, uid, "Plain message " + std::to_string(uid));
            message.textBody = "Body of message " + std::to_string(uid);
            message.isBodyLoaded = true;
            message.isRead = true;
            if (uid == 3) {
                message.subject = "Your sign-in code";
                message.snippet = "YOUR CODE 918273";
                message.htmlBody = markerBody();
            }
            seed->upsertMessage(message);
        }
        started();
        ASSERT_TRUE(waitUntil([&] { return model->list().visibleMessages().size() == 3; }));

        window = std::make_unique<MainWindow>(*model);
        window->resize(1260, 780);
        window->move(120, 60);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
    }
    void TearDown() override {
        window.reset();
        windows = {};
        StoredWorkspace::TearDown();
        L10n::shared().setPreference(AppLanguage::system);
    }

    ReaderPaneView& reader() const { return *window->paneArea()->reader(); }
    // The window's content (everything under its title bar and menu) on the display.
    QRect contentOnScreen() const {
        QWidget* root = window->centralWidget();
        return QRect(root->mapToGlobal(QPoint(0, 0)), root->size());
    }
    QRect onScreen(const QWidget* widget) const { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

    // Shows the marker mail in the reader and waits until its body is on the display.
    void showMarkerMail() {
        const std::string id = model->list().visibleMessages().front()->id;
        ASSERT_TRUE(finish([&] { return model->list().selectMessage(id, false); }));
        ASSERT_TRUE(waitUntil([&] { return reader().body()->form() == ReaderBodyArea::Form::html; }));
        // The engine paints on its own schedule: wait for the colour on the display itself.
        ASSERT_TRUE(waitUntil([&] { return markerPixels(grabDisplay(), contentOnScreen()) > 20000; }, 30s))
            << "the body never reached the display";
    }
    // Lets the window settle and paint what changed.
    static QImage settledDisplay() {
        spinFor(400ms);
        return grabDisplay();
    }

    StandaloneWindows windows;
    std::unique_ptr<MainWindow> window;
    MailAccount account;
    MailFolder inbox;
};

} // namespace tessary::testing
