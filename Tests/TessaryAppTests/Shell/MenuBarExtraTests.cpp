// The tray icon and its menu: the header and icon follow the unread count, the language and
// launch-at-login items act and report, quitting really quits. The tray is made over the areas it
// works on, built alone over a test context.
#include "Shell/MenuBarExtra.h"

#include "Desktop/LaunchAtLoginService.h"
#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "Shell/AppDelegate.h"
#include "TestAreaContext.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SyncArea.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/TessaryLogoMark.h"

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::waitUntil;

TEST(MenuBarExtraTexts, HeaderByLanguageAndCount) {
    struct Case {
        ResolvedLanguage language;
        std::int64_t unread;
        const char* header;
    };
    for (const Case& c : {
             Case{ResolvedLanguage::chinese, 0, "Tessary · 后台运行中"},
             Case{ResolvedLanguage::english, 0, "Tessary · Running in Background"},
             Case{ResolvedLanguage::japanese, 0, "Tessary · バックグラウンド実行中"},
             Case{ResolvedLanguage::english, 1, "Tessary · 1 Unread"},
             Case{ResolvedLanguage::chinese, 250, "Tessary · 250 封未读邮件"},
             Case{ResolvedLanguage::japanese, 250, "Tessary · 未読 250 件"},
         })
        EXPECT_EQ(MenuBarExtra::headerText(c.language, c.unread), QString::fromUtf8(c.header)) << c.unread;
    EXPECT_EQ(MenuBarExtra::languageMenuTitle(ResolvedLanguage::english), QStringLiteral("Language / 语言 / 言語"));
    EXPECT_EQ(MenuBarExtra::languageMenuTitle(ResolvedLanguage::japanese), QStringLiteral("言語 / Language / 语言"));
}

// The mail state is the application's own icon, with the number over its corner.
TEST(MenuBarExtraTexts, IconSymbolAndNumber) {
    struct Case {
        std::int64_t unread;
        std::optional<QString> number;
    };
    for (const Case& c : {Case{0, std::nullopt}, Case{-3, std::nullopt}, Case{1, QStringLiteral("1")},
                          Case{99, QStringLiteral("99")}, Case{250, QStringLiteral("99")}}) {
        EXPECT_EQ(MenuBarExtra::labelSymbol(c.unread), std::nullopt) << c.unread;
        EXPECT_EQ(MenuBarExtra::labelCount(c.unread), c.number) << c.unread;
    }
    const QImage label = MenuBarExtra::renderLabel(0, 64, Qt::black);
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.drawPixmap(QRect(0, 0, 64, 64), TessaryLogoMark::applicationIcon().pixmap(64, 64));
    painter.end();
    EXPECT_EQ(label, icon);
    EXPECT_NE(MenuBarExtra::renderLabel(3, 64, Qt::black), label) << "the count is drawn over it";
}

class MenuBarExtraMenu : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setPreference(AppLanguage::en);
        window.show();
        // The tray is there: closing the window hides it.
        delegate.isSystemTrayAvailable = [] { return true; };
        delegate.applicationDidFinishLaunching(false);
        ASSERT_TRUE(waitUntil([&] { return delegate.mainWindow() == &window; }));
    }

    // Opens `menu` and clicks `item` in it, as the user does.
    static void click(QMenu* menu, QAction* item) {
        menu->popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        waitUntil([&] { return !menu->isVisible(); });
    }

    // An inbox of 250 messages in the test's store, the first `unread` of them unread, and the
    // counts refreshed from it as after a change to a message.
    void storeUnread(int unread) {
        const MailAccount account = testing::makeAccount(1);
        const MailFolder inbox = testing::makeFolder(account, "INBOX", FolderRole::inbox);
        std::vector<MailMessage> messages;
        for (int n = 1; n <= 250; ++n) {
            MailMessage message = testing::makeMessage(inbox, std::uint32_t(n), "Message " + std::to_string(n));
            message.isRead = n > unread;
            messages.push_back(std::move(message));
        }
        context.seed({account}, {inbox}, messages);
        context.refreshCounts();
        ASSERT_TRUE(context.finishStoreWork());
    }

    QString bannerText() const {
        return areas.presentation.bannerNotice() ? areas.presentation.bannerNotice()->message : QString();
    }

    // The areas the tray works on, made through their constructors over a test context; the
    // message actions refresh the accounts' counts from the store.
    testing::TestAreaContext context;
    testing::ActionAreas areas{context};
    SyncArea sync{context, areas.accounts, areas.preferences};
    QMainWindow window;
    AppDelegate delegate;
    LaunchAtLoginService launchAtLogin{QStringLiteral("/usr/bin/Tessary")};
    MenuBarExtra extra{areas.accounts, areas.windows, sync, areas.presentation, delegate, launchAtLogin};
};

TEST_F(MenuBarExtraMenu, HeaderAndIconFollowTheUnreadCount) {
    const QImage none = extra.currentLabel();
    EXPECT_EQ(extra.headerAction()->text(), QStringLiteral("Tessary · Running in Background"));
    storeUnread(250);
    EXPECT_EQ(extra.headerAction()->text(), QStringLiteral("Tessary · 250 Unread"));
    const QImage many = extra.currentLabel();
    EXPECT_NE(many, none);
    // Drawn with 99 at most.
    storeUnread(99);
    EXPECT_EQ(extra.currentLabel(), many);
    storeUnread(5);
    EXPECT_NE(extra.currentLabel(), many);
    storeUnread(0);
    EXPECT_EQ(extra.currentLabel(), none);
}

TEST_F(MenuBarExtraMenu, ChoosingALanguageRelabelsAndReports) {
    QAction* japanese = nullptr;
    for (QAction* item : extra.languageMenu()->actions())
        if (AppLanguage(item->data().toInt()) == AppLanguage::ja) japanese = item;
    ASSERT_NE(japanese, nullptr);
    click(extra.languageMenu(), japanese);
    EXPECT_EQ(L10n::shared().preference(), AppLanguage::ja);
    EXPECT_EQ(bannerText(), QStringLiteral("言語を変更しました：日本語"));
    EXPECT_EQ(extra.quitAction()->text(), L10n::shared().t(QStringLiteral("退出 Tessary")));
    EXPECT_EQ(extra.languageMenu()->title(), QStringLiteral("言語 / Language / 语言"));
    EXPECT_FALSE(japanese->icon().isNull());

    // Following the system (English: system-language) names the choice in the language it resolves to.
    QAction* system = extra.languageMenu()->actions().front();
    click(extra.languageMenu(), system);
    EXPECT_EQ(bannerText(), QStringLiteral("Language: Follow System"));
    EXPECT_EQ(extra.headerAction()->text(), QStringLiteral("Tessary · Running in Background"));
    EXPECT_TRUE(japanese->icon().isNull());
    EXPECT_FALSE(system->icon().isNull());
}

TEST_F(MenuBarExtraMenu, LaunchAtLoginTogglesTwiceWithItsBanners) {
    const QString entry = launchAtLogin.entry().filePath();
    click(extra.menu(), extra.launchAtLoginAction());
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_EQ(bannerText(), QStringLiteral("Launch at Login enabled"));
    EXPECT_FALSE(extra.launchAtLoginAction()->icon().isNull());
    click(extra.menu(), extra.launchAtLoginAction());
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(bannerText(), QStringLiteral("Launch at Login disabled"));
    EXPECT_TRUE(extra.launchAtLoginAction()->icon().isNull());
}

TEST_F(MenuBarExtraMenu, OpenBringsTheHiddenWindowBackAndQuitIsNotAHide) {
    window.close();
    ASSERT_FALSE(window.isVisible());
    click(extra.menu(), extra.openAction());
    EXPECT_TRUE(window.isVisible());

    window.close();
    click(extra.menu(), extra.quitAction());
    EXPECT_TRUE(delegate.forceQuit);
    EXPECT_TRUE(window.close());
}

} // namespace
} // namespace tessary
