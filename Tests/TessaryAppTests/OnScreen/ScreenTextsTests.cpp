// The texts a real main window over the demo workspace shows, in all three languages: key chords
// named as this desktop names them, "&" in menus shown as written, and the storage and tray texts
// naming what this desktop has.
#include "StoredWorkspace.h"

#include "Localization/L10n.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/CommandPalette/CommandPaletteOverlay.h"
#include "Views/DesignSystem/SubtleIconButton.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/MainWindow/TopChromeBar.h"
#include "Views/Reader/ReaderActionBar.h"
#include "Views/Sidebar/CustomAccountSidebarItem.h"
#include "Views/Sidebar/SidebarNavRow.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/Workspace/StorageAndICloudView.h"
#include "Views/Workspace/ThemeGalleryView.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>

namespace tessary::testing {
namespace {

// The tests build a main window over the demo workspace, switch its language while it runs and
// read the captions back from its widgets and actions. Two of them sweep every text or menu entry
// found, after menus that are filled on opening have been filled, and then check a few exact
// English captions. The last one compares five named places with their wording in each language.
// The small predicates here decide what counts as a modifier sign or a lone ampersand.
bool hasModifierSign(const QString& text) {
    for (QChar sign : {QChar(u'⌘'), QChar(u'⌥'), QChar(u'⌃'), QChar(u'⇧')})
        if (text.contains(sign)) return true;
    return false;
}

// A "&" Qt would take for a mnemonic: one that is not doubled.
bool hasMnemonicMark(QString text) {
    // Doubled marks are removed first, so what remains is a single one. "Help && Guide" has none
    // left and passes; "&File" keeps its mark and is reported. The text is taken by value because
    // it is changed here.
    text.remove(QLatin1String("&&"));
    return text.contains(QLatin1Char('&'));
}

// Holds a window with a message open in the reader, so that the reader's buttons and menus exist
// when the texts are gathered.
class ScreenTexts : public StoredWorkspace {
protected:
    void SetUp() override {
        StoredWorkspace::SetUp();
        L10n::shared().setPreference(AppLanguage::zhHans);
        started();
        ASSERT_TRUE(finish([&] { return model->accountsArea().loadDemoWorkspace(); }));
        // The first message is taken from this list below, so it must not be empty.
        ASSERT_TRUE(waitUntil([&] { return !model->list().visibleMessages().empty(); }));
        window = std::make_unique<MainWindow>(*model);
        window->resize(1260, 780);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const std::string first = model->list().visibleMessages().front()->id;
        ASSERT_TRUE(finish([&] { return model->list().selectMessage(first, false); }));
        // The reader's action bar comes with the opened message. The tests look it up and use it
        // directly, so setup does not end before it is there.
        ASSERT_TRUE(waitUntil([&] { return window->findChild<ReaderActionBar*>() != nullptr; }));
    }
    void TearDown() override {
        // The window was built on the model, so it goes before the base class takes its own state
        // down. The language is shared by the whole process and is set back for whatever runs
        // next.
        window.reset();
        L10n::shared().setPreference(AppLanguage::zhHans);
        StoredWorkspace::TearDown();
    }

    // Switches the language and fills the menus that are built when they open: the reader's more
    // menu, the accounts' menus and the preferences.
    void showIn(AppLanguage language) {
        L10n::shared().setPreference(language);
        // Lets updates queued by the language change run before any menu is filled, as some
        // widgets take the new language on a later turn.
        QCoreApplication::processEvents();
        // Sending the signal by hand fills the menu without putting a popup on the screen.
        for (ReaderActionBar* bar : window->findChildren<ReaderActionBar*>()) emit bar->moreMenu()->aboutToShow();
        // The account's menu is made by opening it. It is hidden at once, because only its entries
        // are wanted.
        for (CustomAccountSidebarItem* account : window->findChildren<CustomAccountSidebarItem*>())
            account->openHeaderMenu(account->mapToGlobal(QPoint(0, 0)))->hide();
        PreferencesMenuButton* preferences = window->topBar()->preferencesButton();
        QTest::mouseClick(preferences, Qt::LeftButton);
        // The button may have no menu until the click is handled, so the pointer is tested before
        // its visibility. If the menu never opens, only this helper ends, with the failure
        // recorded.
        ASSERT_TRUE(waitUntil([&] { return preferences->menu() && preferences->menu()->isVisible(); }));
        preferences->menu()->hide();
        // A last pass over all menus under the window, including those just created, so submenus
        // that fill on opening have their entries too.
        for (QMenu* menu : window->findChildren<QMenu*>()) emit menu->aboutToShow();
        QCoreApplication::processEvents();
    }

    // Every text a widget or an action of the window shows, named by where it is.
    std::vector<std::pair<QString, QString>> shownTexts() const {
        std::vector<std::pair<QString, QString>> texts;
        // Empty texts are left out, so the size of the result counts real captions. The label
        // joins the kind of text, the object name and the class, which lets a failure point at the
        // widget.
        const auto add = [&](const QObject* owner, const char* what, const QString& text) {
            if (!text.isEmpty())
                texts.emplace_back(QStringLiteral("%1 %2 of %3").arg(QLatin1String(what), owner->objectName(),
                                                                      QLatin1String(owner->metaObject()->className())),
                                   text);
        };
        // The search is recursive and does not ask for visibility, so captions of hidden pages and
        // closed menus are checked as well. The window itself is not among its own children.
        for (const QWidget* widget : window->findChildren<QWidget*>()) {
            add(widget, "tool tip", widget->toolTip());
            add(widget, "accessible name", widget->accessibleName());
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) add(widget, "text", button->text());
            if (const auto* label = qobject_cast<const QLabel*>(widget)) add(widget, "text", label->text());
            // For input fields only the placeholder is taken; typed or loaded content is not a
            // caption.
            if (const auto* line = qobject_cast<const QLineEdit*>(widget)) add(widget, "placeholder", line->placeholderText());
            if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) add(widget, "placeholder", edit->placeholderText());
            // QPlainTextEdit does not derive from QTextEdit, so the cast above misses it.
            if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
                add(widget, "placeholder", edit->placeholderText());
            if (const auto* menu = qobject_cast<const QMenu*>(widget)) add(widget, "title", menu->title());
        }
        // Actions are not widgets and need a search of their own. Qt derives an action's tool tip
        // from its text when none is set, so one caption may be listed twice.
        for (const QAction* action : window->findChildren<QAction*>()) {
            add(action, "action text", action->text());
            add(action, "action tool tip", action->toolTip());
        }
        return texts;
    }

    // Owned here, so that TearDown decides when it is destroyed.
    std::unique_ptr<MainWindow> window;
};

TEST_F(ScreenTexts, NoTextShowsTheModifierSignsOfAnotherPlatform) {
    for (AppLanguage language : {AppLanguage::zhHans, AppLanguage::en, AppLanguage::ja}) {
        SCOPED_TRACE(rawValue(language));
        showIn(language);
        const auto texts = shownTexts();
        // Guards against an empty sweep: with no texts gathered, the loop below would pass without
        // checking anything.
        EXPECT_GT(texts.size(), 100u);
        for (const auto& [where, text] : texts)
            EXPECT_FALSE(hasModifierSign(text)) << where.toStdString() << ": " << text.toStdString();
    }
    // The captions that showed them before.
    showIn(AppLanguage::en);
    TopChromeBar* bar = window->topBar();
    // Exact captions prove that the chord is still named, in words. The sweep above would also
    // pass if the chord had simply been dropped.
    EXPECT_EQ(bar->composeButton()->toolTip(), QStringLiteral("New Message (Ctrl+N)"));
    EXPECT_EQ(bar->paletteButton()->toolTip(), QStringLiteral("Command Palette (Ctrl+K)"));
    EXPECT_EQ(bar->addAccountButton()->toolTip(), QStringLiteral("Add Mail Account (Ctrl+Shift+A)"));
    QWidget* star = window->findChild<ReaderActionBar*>()->button("star");
    ASSERT_NE(star, nullptr);
    // Only the ending is compared, so the words before it are free. Both the single key and the
    // chord must be named.
    EXPECT_TRUE(star->toolTip().endsWith(QStringLiteral("(s / Ctrl+Shift+L)"))) << star->toolTip().toStdString();
}

TEST_F(ScreenTexts, MenusShowAnAmpersandAsWritten) {
    for (AppLanguage language : {AppLanguage::zhHans, AppLanguage::en, AppLanguage::ja}) {
        SCOPED_TRACE(rawValue(language));
        showIn(language);
        // Counted afresh for each language, so one language with unfilled menus cannot hide behind
        // the others.
        int entries = 0;
        for (const QMenu* menu : window->findChildren<QMenu*>()) {
            EXPECT_FALSE(hasMnemonicMark(menu->title())) << menu->title().toStdString();
            // Separators are actions too: they have no text, pass the check and count as entries.
            for (const QAction* action : menu->actions()) {
                ++entries;
                EXPECT_FALSE(hasMnemonicMark(action->text())) << action->text().toStdString();
            }
        }
        EXPECT_GT(entries, 40);
    }
    // English menus that hold one.
    showIn(AppLanguage::en);
    // The texts are collected as stored, with the mark still doubled. Qt draws "Reminders && Color
    // Labels" as "Reminders & Color Labels", so the doubled form is the one to look for.
    QStringList shown;
    for (const QMenu* menu : window->findChildren<QMenu*>())
        for (const QAction* action : menu->actions()) shown << action->text();
    for (const char* text : {"Tessary Help && Guide", "Reminders && Color Labels", "Message Info && Headers",
                             "Edit Server && Color Settings…"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
}

// The storage page keeps its cloud card, but the name of the tool says what the page does here;
// the tray and the file manager are named as this desktop has them.
TEST_F(ScreenTexts, StorageTrayAndFileManagerTextsInEachLanguage) {
    SidebarView* sidebar = window->findChild<SidebarView*>();
    ASSERT_NE(sidebar, nullptr);
    // The rows are addressed by position below, so a row added or removed must stop the test here.
    ASSERT_EQ(sidebar->toolRows().size(), 9u);
    // The seventh tool row is the storage page's.
    model->navigation().openTool(WorkspaceToolPage::storage);
    // Opening the storage page has to select index 6, which confirms that this position really is
    // the storage row before its title is compared.
    ASSERT_TRUE(waitUntil([&] { return sidebar->toolRows()[6]->inputs().isSelected; }));

    // Each call opens the palette, reads the title of the row with this id and closes it again, so
    // the next call starts from a closed palette. With no such row the title stays empty and the
    // comparison fails.
    const auto paletteEntry = [&](const char* id) {
        CommandPaletteOverlay& palette = *window->commandPalette();
        model->presentation().showCommandPalette(true);
        EXPECT_TRUE(waitUntil([&] { return palette.isVisible(); }));
        QString title;
        for (const CommandPaletteRow* row : palette.visibleRows())
            if (row->itemId() == QLatin1String(id)) title = row->title();
        model->presentation().showCommandPalette(false);
        EXPECT_TRUE(waitUntil([&] { return !palette.isVisible(); }));
        return title;
    };
    const auto themePage = [&] {
        // The storage cases move the window to another page, so the theme page is opened and
        // looked up on every read instead of being kept.
        model->navigation().openTool(WorkspaceToolPage::themes);
        EXPECT_TRUE(waitUntil([&] { return window->findChild<ThemeGalleryView*>() != nullptr; }));
        return window->findChild<ThemeGalleryView*>();
    };
    // The page's two reveal buttons: the local folder's, then the backup folder's.
    const auto revealTip = [&](qsizetype index) {
        model->navigation().openTool(WorkspaceToolPage::storage);
        EXPECT_TRUE(waitUntil([&] { return window->findChild<StorageAndICloudView*>() != nullptr; }));
        const auto buttons = window->findChild<StorageAndICloudView*>()->findChildren<SubtleIconButton*>();
        // With any other number of buttons the index would mean nothing, so the count is returned
        // as text. Three buttons give "3 reveal buttons", which matches no caption and shows the
        // cause in the failure.
        return buttons.size() == 2 ? buttons[index]->toolTip() : QStringLiteral("%1 reveal buttons").arg(buttons.size());
    };
    // Each case holds a function rather than a text, because the caption has to be read again
    // after every language change and while waiting for it.
    const struct {
        const char* where;
        std::function<QString()> read;
        const char* zhHans;
        const char* en;
        const char* ja;
    } cases[] = {
        {"sidebar tool row", [&] { return sidebar->toolRows()[6]->inputs().title; }, "存储与备份", "Storage & Backup",
         "ストレージとバックアップ"},
        {"palette entry", [&] { return paletteEntry("storage-icloud"); }, "存储与备份", "Storage & Backup",
         "ストレージとバックアップ"},
        {"theme gallery tray box", [&] { return themePage()->menuBarCheckbox()->text(); }, "静默驻留系统托盘",
         "System Tray", "システムトレイ"},
        {"storage page folder reveal", [&] { return revealTip(0); }, "在文件管理器中打开当前目录",
         "Reveal in File Manager", "ファイルマネージャーで表示"},
        {"storage page backup folder reveal", [&] { return revealTip(1); }, "在文件管理器中打开备份文件夹",
         "Show Backup Folder in File Manager", "ファイルマネージャーでバックアップフォルダを開く"},
    };
    for (AppLanguage language : {AppLanguage::zhHans, AppLanguage::en, AppLanguage::ja}) {
        SCOPED_TRACE(rawValue(language));
        // Setting the preference is enough here: none of the five places is in a menu, so nothing
        // has to be filled first.
        L10n::shared().setPreference(language);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.where);
            const QString expected = QString::fromUtf8(language == AppLanguage::zhHans ? c.zhHans
                                                       : language == AppLanguage::en   ? c.en
                                                                                       : c.ja);
            // The sidebar takes a new language on its next turn.
            waitUntil([&] { return c.read() == expected; });
            // The result of the wait is not checked. If it ran out, this comparison fails and
            // prints the caption found beside the expected one, which a bare timeout would not
            // show.
            EXPECT_EQ(c.read().toStdString(), expected.toStdString());
        }
    }
}

} // namespace
} // namespace tessary::testing
