// The list column inside a real main window over a stored workspace: three accounts (kept local,
// so emptying a trash never reaches a server), each with an inbox and a trash holding mail. The
// view model starts up as the program starts it; the tests drive the column with real clicks.
#pragma once

#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "StoredWorkspace.h"
#include "Views/DesignSystem/InboxZeroCelebrationView.h"
#include "Views/DesignSystem/PaletteButtons.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/MainWindow/PaneArea.h"
#include "Views/MessageList/BatchActionBar.h"
#include "Views/MessageList/MessageListBody.h"
#include "Views/MessageList/MessageListView.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

namespace tessary::testing {

inline void saveListScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/messagelist");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

class ListColumnTest : public StoredWorkspace {
protected:
    static constexpr int kAccounts = 3;
    static constexpr int kInboxPerAccount = 4;
    static constexpr int kTrashPerAccount = 2;

    void SetUp() override {
        StoredWorkspace::SetUp();
        L10n::shared().setPreference(AppLanguage::zhHans);
        for (int n = 1; n <= kAccounts; ++n) {
            MailAccount account = makeAccount(n);
            account.isDemo = true;
            accounts.push_back(account);
            const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox, "收件箱");
            const MailFolder trash = makeFolder(account, "Trash", FolderRole::trash, "废纸篓");
            inboxes.push_back(inbox);
            trashes.push_back(trash);
            seed->upsertAccount(account);
            seed->upsertFolders({inbox, trash});
            std::vector<MailMessage> rows;
            for (int i = 0; i < kInboxPerAccount; ++i) {
                MailMessage message = makeMessage(inbox, std::uint32_t(100 * n + i), "Inbox " + std::to_string(n) + "-" + std::to_string(i));
                message.isRead = i % 2 == 0;
                message.size = 1000 * (i + 1);
                rows.push_back(message);
            }
            for (int i = 0; i < kTrashPerAccount; ++i)
                rows.push_back(makeMessage(trash, std::uint32_t(900 + 10 * n + i), "Trash " + std::to_string(n) + "-" + std::to_string(i)));
            seed->upsertMessages(rows);
        }
    }
    void TearDown() override {
        window.reset();
        StoredWorkspace::TearDown();
        L10n::shared().setPreference(AppLanguage::zhHans);
    }

    // The started view model in a shown, active main window; the column of its list pane.
    MessageListView& open() {
        MailViewModel& m = started();
        EXPECT_TRUE(waitUntil([&] { return !m.list().messages().empty(); }));
        window = std::make_unique<MainWindow>(m);
        window->resize(1260, 780);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        MessageListView* column = window->paneArea()->list();
        settle();
        return *column;
    }

    // Lets the queued refreshes and the layout run.
    static void settle() { spinFor(std::chrono::milliseconds(30)); }

    std::uint64_t generation() const { return MailViewModelProbe::reloadGeneration(*model); }
    // Whether every reload and load that began store work has ended.
    bool storeWorkEnded() const { return MailViewModelProbe::storeWork(*model).inFlight() == 0; }

    // Gives a reload that has started the time to publish what it found.
    static void settleReload() { spinFor(std::chrono::milliseconds(300)); }

    static void click(QWidget* widget, QPoint at = {}) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }

    std::vector<MailAccount> accounts;
    std::vector<MailFolder> inboxes;
    std::vector<MailFolder> trashes;
    std::unique_ptr<MainWindow> window;
};

} // namespace tessary::testing
