// The reader's action bar and its more menu, driven with clicks.
#include "ReaderBarTestSupport.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/FontScaleStep.h"
#include "Views/DesignSystem/SubtleIconButton.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderActionBar.h"
#include "Views/Reader/ReaderMoreMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;
using testing::waitUntil;

// Clicks through the reader's action bar and its more menu and checks each effect where it lands:
// in the widgets, the reader's state, the preferences, the clipboard, the banner or the composers
// opened. A test builds a message, shows it with `bar`, opens the menu with `more` and reaches
// nested menus through `submenu`. Buttons are found by symbol name and menu entries by their
// visible text. Stored folders have to be loaded before the bar is built, and the menu is opened
// afresh after a choice because its entries follow the current state.
class ReaderActionBarTest : public testing::ReaderBarTest {
protected:
    // Without `standalone` the bar is the main window's; with it, the bar gets the standalone
    // window's inputs, such as previous and next.
    ReaderActionBar& bar(const MailMessage& shown, std::optional<StandaloneReaderInputs> standalone = {}) {
        return show<ReaderActionBar>(shown, std::move(standalone));
    }
    QMenu* more(ReaderActionBar& bar) {
        return openMenu(qobject_cast<QAbstractButton*>(bar.moreButton()), bar.moreMenu());
    }
    // Opens a submenu with a click on its entry.
    QMenu* submenu(QMenu* menu, const QString& title) {
        QAction* entry = action(menu, title);
        EXPECT_NE(entry, nullptr) << title.toStdString();
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded above and the null pointer lets the caller stop.
        if (!entry) return nullptr;
        // Clicks the middle of the entry's rectangle, as a person would. The menu must already be
        // open, and the entry must have a submenu, since `entry->menu()` is used unchecked below.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        EXPECT_TRUE(waitUntil([&] { return entry->menu()->isVisible(); }));
        return entry->menu();
    }
};

TEST_F(ReaderActionBarTest, ButtonsFollowTheFolderAndTheWindow) {
    // Each case names the buttons that its folder or window brings or takes away, not the whole
    // bar. A draft has the pencil in place of reply, and a message already in the archive or the
    // trash cannot be archived.
    const struct {
        const char* name;
        FolderRole role;
        bool standalone;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {"inbox, main window", FolderRole::inbox, false,
         {"arrowshape.turn.up.left", "arrowshape.turn.up.left.2", "arrowshape.turn.up.right", "archivebox", "trash",
          "macwindow.badge.plus", "arrow.up.left.and.arrow.down.right"},
         {"square.and.pencil", "chevron.up", "chevron.down"}},
        {"draft", FolderRole::drafts, false, {"square.and.pencil", "archivebox", "trash"}, {"arrowshape.turn.up.left"}},
        {"archive", FolderRole::archive, false, {"trash"}, {"archivebox"}},
        {"trash", FolderRole::trash, false, {"trash"}, {"archivebox"}},
        {"inbox, standalone window", FolderRole::inbox, true, {"chevron.up", "chevron.down", "archivebox"},
         {"macwindow.badge.plus", "arrow.up.left.and.arrow.down.right"}},
    };
    // A message of each role is stored in the account's folder of that role.
    const MailFolder drafts = testing::makeFolder(account, "Drafts", FolderRole::drafts, "草稿");
    stored.seed({}, {drafts});
    // Reloads after the seeding, so that the areas work with the drafts folder just stored.
    areas->loadAccounts();
    for (const auto& c : cases) {
        // A role without a branch of its own falls through to the inbox.
        const MailFolder& folder = c.role == FolderRole::drafts    ? drafts
                                   : c.role == FolderRole::archive ? archive
                                   : c.role == FolderRole::trash   ? trash
                                                                   : inbox;
        const MailMessage shown = message(folder);
        ReaderActionBar& actions = c.standalone ? bar(shown, standaloneInputs(shown)) : bar(shown);
        for (const char* symbol : c.present) EXPECT_NE(actions.button(symbol), nullptr) << c.name << ": " << symbol;
        for (const char* symbol : c.absent) EXPECT_EQ(actions.button(symbol), nullptr) << c.name << ": " << symbol;
    }
}

TEST_F(ReaderActionBarTest, StandalonePreviousIsDimmedAndDeadOnTheFirstMessage) {
    const MailMessage shown = message(inbox);
    StandaloneReaderInputs inputs = standaloneInputs(shown);
    // Only next is switched on. Previous keeps what `standaloneInputs` gave it, which the checks
    // below expect to be off.
    inputs.canGoNext = true;
    ReaderActionBar& actions = bar(shown, inputs);

    auto* previous = qobject_cast<QAbstractButton*>(actions.button("chevron.up"));
    auto* next = qobject_cast<QAbstractButton*>(actions.button("chevron.down"));
    ASSERT_TRUE(previous && next);
    // Both buttons are clicked, so the counters show that the dimmed one swallows its click while
    // its neighbour still works.
    QTest::mouseClick(previous, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(prevs, 0);
    EXPECT_EQ(nexts, 1);
    // The dimming is an opacity effect on the button. The enabled button carries one as well, at
    // full opacity, so both casts have an object to read.
    EXPECT_DOUBLE_EQ(qobject_cast<QGraphicsOpacityEffect*>(previous->graphicsEffect())->opacity(), 0.35);
    EXPECT_DOUBLE_EQ(qobject_cast<QGraphicsOpacityEffect*>(next->graphicsEffect())->opacity(), 1.0);
}

TEST_F(ReaderActionBarTest, ArchiveAndDeleteCloseTheStandaloneWindowAtOnce) {
    const MailMessage shown = message(inbox);
    ReaderActionBar& actions = bar(shown, standaloneInputs(shown));
    QTest::mouseClick(qobject_cast<QAbstractButton*>(actions.button("archivebox")), Qt::LeftButton);
    // Checked straight after the click, without waiting: the window must not stay open until the
    // archiving is done. The counter adds up, so the delete below brings it to 2.
    EXPECT_EQ(closes, 1);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(actions.button("trash")), Qt::LeftButton);
    EXPECT_EQ(closes, 2);
}

TEST_F(ReaderActionBarTest, IconsFollowAChangeOfAppearanceAtOnce) {
    const QPalette original = QApplication::palette();
    QApplication::setPalette(ColorSchemeController::lightPalette());
    ReaderActionBar& actions = bar(message(inbox));
    const QList<SubtleIconButton*> icons = actions.findChildren<SubtleIconButton*>();
    // Without icons the loops below would pass having checked nothing.
    ASSERT_GE(icons.size(), 4);
    const QColor light = secondaryLabel(ColorSchemeController::lightPalette());
    const QColor dark = secondaryLabel(ColorSchemeController::darkPalette());
    // Were the two colours equal, the check after the switch would pass even if no icon had
    // changed.
    ASSERT_NE(light, dark);
    for (SubtleIconButton* icon : icons) EXPECT_EQ(icon->symbolColor(), light) << icon->objectName().toStdString();

    // The same message stays shown: nothing but the appearance changes.
    QApplication::setPalette(ColorSchemeController::darkPalette());
    QCoreApplication::processEvents();
    // The icons are looked up again, so the loop also holds if the bar has replaced its buttons
    // and the earlier pointers are no longer valid.
    for (SubtleIconButton* icon : actions.findChildren<SubtleIconButton*>())
        EXPECT_EQ(icon->symbolColor(), dark) << icon->objectName().toStdString();
    QApplication::setPalette(original);
}

TEST_F(ReaderActionBarTest, FocusButtonFlipsFocusModeAndItsLook) {
    ReaderActionBar& actions = bar(message(inbox));
    auto* enter = qobject_cast<QAbstractButton*>(actions.button("arrow.up.left.and.arrow.down.right"));
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->toolTip(), u"进入沉浸专注阅读 (Ctrl+\\)"_s);
    QTest::mouseClick(enter, Qt::LeftButton);
    EXPECT_TRUE(areas->navigation.isZenFocusMode());
    // The button goes by another symbol name in focus mode, so the bar has to take in the new
    // state before the lookup below can find it.
    settle();
    auto* exit = qobject_cast<QAbstractButton*>(actions.button("arrow.down.right.and.arrow.up.left"));
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->toolTip(), u"退出沉浸专注阅读 (Ctrl+\\)"_s);
}

TEST_F(ReaderActionBarTest, ReplyPillsOpenComposeContexts) {
    ReaderActionBar& actions = bar(message(inbox));
    QTest::mouseClick(qobject_cast<QAbstractButton*>(actions.button("arrowshape.turn.up.left")), Qt::LeftButton);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(actions.button("arrowshape.turn.up.right")), Qt::LeftButton);
    // Composers may open after the click has returned. Once both are there, their order is that of
    // the clicks: reply first, then forward.
    ASSERT_TRUE(waitUntil([&] { return desktop.openedComposers.size() == 2; }));
    EXPECT_TRUE(desktop.openedComposers[0].initialSubject.startsWith(u"Re: "_s));
    EXPECT_TRUE(desktop.openedComposers[1].initialSubject.startsWith(u"Fwd: "_s));
}

TEST_F(ReaderActionBarTest, MenuOrderAndTheRenderingSectionOnlyForHTML) {
    MailMessage plain = message(inbox);
    // An empty note counts as no note: the menu must offer to add one, not to edit it.
    plain.privateNote = "";
    ReaderActionBar& actions = bar(plain);
    QStringList items = texts(more(actions));
    const QStringList plainExpected{u"正文字号（当前 100%）"_s, u"放大字号 (Ctrl++)"_s, u"缩小字号 (Ctrl+-)"_s,
                                    u"重置默认字号 (Ctrl+0)"_s, u"—"_s, u"标记颜色标签"_s, u"稍后提醒 (Snooze)"_s,
                                    u"移动到文件夹"_s, u"在正文中查找 (Ctrl+Alt+F)"_s, u"添加私人备注"_s,
                                    u"作为 .eml 附件转发"_s, u"导出为 .eml 邮件文件"_s, u"将发件人存入通讯录"_s,
                                    u"复制邮件纯文本"_s, u"打印 / 导出 PDF (Ctrl+P)"_s, u"查看邮件技术信息"_s,
                                    u"查看邮件原始源码 (MIME)"_s, u"—"_s, u"筛选此发件人的全部邮件"_s,
                                    u"拉黑 / 拒收发件人"_s};
    EXPECT_EQ(items, plainExpected);
    // Closed before the next message is shown, so that the second menu is opened from a closed
    // state.
    actions.moreMenu()->close();

    MailMessage html = message(inbox, 2);
    // Upper-case markup with a background of its own. The menu offers the dark mode for it, so
    // such a mail starts out on light paper.
    html.htmlBody = "<TABLE BGCOLOR=\"#fff\"><tr><td>x</td></tr></TABLE>";
    html.privateNote = "call back";
    ReaderActionBar& htmlActions = bar(html);
    items = texts(more(htmlActions));
    // The four font size entries take places 0 to 3, so the rendering section starts at 4, where
    // the plain message's menu has its separator.
    EXPECT_EQ(items.mid(4, 3), (QStringList{u"HTML 排版"_s, u"切换为深色自适应"_s, u"在浏览器中查看原 HTML"_s}));
    EXPECT_TRUE(items.contains(u"编辑私人备注"_s));
}

TEST_F(ReaderActionBarTest, PaperSwitchNamesTheOtherModeAndStaysExplicit) {
    MailMessage html = message(inbox);
    // No colours in the markup, so the mail starts in the adaptive mode and the first entry
    // offered is the one for white paper.
    html.htmlBody = "<table><tr><td>no colours</td></tr></table>";
    ReaderActionBar& actions = bar(html);
    QMenu* menu = more(actions);
    choose(menu, action(menu, u"切换为原始白底纸张"_s));
    settle();
    EXPECT_EQ(context->state().perMessageForceLightPaper, std::optional<bool>(true));
    menu = more(actions);
    choose(menu, action(menu, u"切换为深色自适应"_s));
    settle();
    // Switching back stores `false` and does not clear the value: an empty optional would leave
    // the mode to be derived from the mail again.
    EXPECT_EQ(context->state().perMessageForceLightPaper, std::optional<bool>(false));
}

TEST_F(ReaderActionBarTest, ZoomStepsFromTheUpperBound) {
    areas->preferences.setReaderFontScale(1.35);
    ReaderActionBar& actions = bar(message(inbox));
    QMenu* menu = more(actions);
    EXPECT_EQ(menu->actions().first()->text(), u"正文字号（当前 135%）"_s);
    choose(menu, action(menu, u"放大字号 (Ctrl++)"_s));
    // 1.35 is the upper bound, so enlarging from there changes nothing.
    EXPECT_DOUBLE_EQ(areas->preferences.readerFontScale(), 1.35);
    // Along tenths, so the walk down passes 1.0.
    const double expected[] = {1.3, 1.2, 1.1, 1.0, 0.9, 0.85, 0.85};
    // Each step goes to the next tenth below: 1.35 gives 1.3, not 1.25. From 0.9 a full step would
    // reach 0.8, so the lower bound 0.85 holds, and the repeated 0.85 shows that a further step
    // stays there.
    for (double scale : expected) {
        // The menu is opened anew for each step, since choosing an entry closes it.
        menu = more(actions);
        choose(menu, action(menu, u"缩小字号 (Ctrl+-)"_s));
        EXPECT_DOUBLE_EQ(areas->preferences.readerFontScale(), scale);
    }
    menu = more(actions);
    choose(menu, action(menu, u"重置默认字号 (Ctrl+0)"_s));
    EXPECT_DOUBLE_EQ(areas->preferences.readerFontScale(), 1.0);
    // The same rule upwards: 1.3 plus a tenth would be 1.4 and is held at 1.35, while 0.85 goes to
    // the next tenth, 0.9, and not to 0.95.
    EXPECT_DOUBLE_EQ(steppedFontScale(1.3, 0.1), 1.35);
    EXPECT_DOUBLE_EQ(steppedFontScale(0.85, 0.1), 0.9);
}

TEST_F(ReaderActionBarTest, MoveTargetsLeaveOutTheMessagesOwnFolder) {
    const MailAccount otherAccount = testing::makeAccount(2);
    MailFolder otherAccountFolder = testing::makeFolder(otherAccount, "INBOX", FolderRole::inbox);
    // The second account's inbox is there to be left out: the expected list has a single inbox,
    // that of the message's own account.
    stored.seed({otherAccount}, {otherAccountFolder});
    areas->loadAccounts();

    ReaderActionBar& actions = bar(message(trash));
    QMenu* move = submenu(more(actions), u"移动到文件夹"_s);
    ASSERT_NE(move, nullptr);
    // The message lies in the trash, so the trash is the one folder of its account that is not
    // offered.
    EXPECT_EQ(texts(move), (QStringList{u"收件箱"_s, u"归档"_s, u"项目"_s}));

    // The account's other folders, and the other account's, gone from the store.
    for (const MailFolder& gone : {archive, trash, projects, otherAccountFolder}) stored.store()->deleteFolder(gone.id);
    areas->loadAccounts();
    ReaderActionBar& lonely = bar(message(inbox));
    // With no folder left to move to, the entry itself is gone; an empty submenu would be a dead
    // end.
    EXPECT_EQ(action(more(lonely), u"移动到文件夹"_s), nullptr);
}

TEST_F(ReaderActionBarTest, LabelAndSnoozeMenusFollowTheMessage) {
    MailMessage labelled = message(inbox);
    labelled.colorLabel = MailLabelColor::blue;
    // The reminder is already due by the time the menu opens, yet it still counts as set and
    // brings the entry that clears it.
    labelled.snoozeUntil = Date::now();
    ReaderActionBar& actions = bar(labelled);
    QMenu* labels = submenu(more(actions), u"标记颜色标签"_s);
    ASSERT_NE(labels, nullptr);
    // The check mark is part of the entry's text and stands before the message's current label.
    // The separator and the clearing entry come only with a label.
    EXPECT_EQ(texts(labels), (QStringList{u"重要"_s, u"待办"_s, u"财务"_s, u"✓ 工作"_s, u"个人"_s, u"—"_s, u"清除颜色标签"_s}));
    actions.moreMenu()->close();
    QMenu* snooze = submenu(more(actions), u"稍后提醒 (Snooze)"_s);
    ASSERT_NE(snooze, nullptr);
    EXPECT_EQ(texts(snooze), (QStringList{u"1 小时后"_s, u"今晚 20:00"_s, u"明早 09:00"_s, u"下周一 09:00"_s, u"—"_s, u"清除待办提醒"_s}));
    actions.moreMenu()->close();

    ReaderActionBar& bare = bar(message(inbox, 2));
    // Five colours alone: without a label the separator and the clearing entry drop out of the
    // seven seen above.
    EXPECT_EQ(texts(submenu(more(bare), u"标记颜色标签"_s)).size(), 5);
}

TEST_F(ReaderActionBarTest, BlockItemsNameTheStoredAddressAndItsDomain) {
    // The domain is the part after the @, with its letter case kept. An address without an @ is
    // used whole as the domain, and an empty one gets no domain entry.
    const struct {
        std::string address;
        QStringList expected;
    } cases[] = {
        {"Alice@Example.COM", {u"拒收此发件人 (Alice@Example.COM)"_s, u"拒收整个域名 (@Example.COM)"_s}},
        {"postmaster", {u"拒收此发件人 (postmaster)"_s, u"拒收整个域名 (@postmaster)"_s}},
        {"", {u"拒收此发件人 ()"_s}},
    };
    for (const auto& c : cases) {
        MailMessage shown = message(inbox);
        shown.from = EmailAddress{.address = c.address};
        ReaderActionBar& actions = bar(shown);
        QMenu* block = submenu(more(actions), u"拉黑 / 拒收发件人"_s);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(texts(block), c.expected) << c.address;
    }
}

TEST_F(ReaderActionBarTest, CopyPlainTextTakesTheTextBodyElseTheStrippedMarkup) {
    // A text body wins as soon as it is present, even when empty, so the first case copies nothing
    // of the HTML. Without one the HTML is stripped, and without either the snippet is, tags
    // included.
    const struct {
        std::optional<std::string> text;
        std::optional<std::string> html;
        std::string snippet;
        QString copied;
    } cases[] = {
        {std::string(), std::string("<p>html</p>"), "s", QString()},
        {std::nullopt, std::string("<p>Hello <b>you</b></p>"), "s", u"Hello you"_s},
        {std::nullopt, std::nullopt, "<i>just</i> a snippet", u"just a snippet"_s},
    };
    // A message of its own for each case: storing a message again without a body keeps the stored one.
    std::uint32_t uid = 0;
    for (const auto& c : cases) {
        MailMessage shown = message(inbox, ++uid);
        shown.textBody = c.text;
        shown.htmlBody = c.html;
        shown.snippet = c.snippet;
        ReaderActionBar& actions = bar(shown);
        // A known text goes in first, so the empty result of the first case shows that the
        // clipboard was really overwritten.
        QApplication::clipboard()->setText(u"before"_s);
        // Clears the notice of the round before, so that the banner found below comes from this
        // copy.
        areas->presentation.dismissBanner();
        QMenu* menu = more(actions);
        choose(menu, action(menu, u"复制邮件纯文本"_s));
        // Trimmed, because white space left round the text by the stripping is not what is checked
        // here.
        EXPECT_EQ(QApplication::clipboard()->text().trimmed(), c.copied);
        ASSERT_TRUE(areas->presentation.bannerNotice().has_value());
        EXPECT_EQ(areas->presentation.bannerNotice()->message, u"已复制 邮件正文 到剪贴板"_s);
    }
}

TEST_F(ReaderActionBarTest, FindAndNoteItemsOpenTheirParts) {
    MailMessage noted = message(inbox);
    noted.privateNote = "ring Bob";
    ReaderActionBar& actions = bar(noted);
    QMenu* menu = more(actions);
    choose(menu, action(menu, u"在正文中查找 (Ctrl+Alt+F)"_s));
    settle();
    EXPECT_TRUE(context->state().showingInEmailFind);
    menu = more(actions);
    choose(menu, action(menu, u"编辑私人备注"_s));
    settle();
    EXPECT_TRUE(context->state().showingNoteEditor);
    // Opening the editor fills the draft from the stored note, so editing starts from the existing
    // words.
    EXPECT_EQ(context->state().noteDraft, u"ring Bob"_s);
    menu = more(actions);
    choose(menu, action(menu, u"查看邮件原始源码 (MIME)"_s));
    settle();
    EXPECT_TRUE(context->state().showingRawSource);
}

TEST_F(ReaderActionBarTest, EnglishTextsShowLinuxChords) {
    // Set before the bar is built, so that its tooltips and menu entries are made in English from
    // the start.
    L10n::shared().setPreference(AppLanguage::en);
    ReaderActionBar& actions = bar(message(inbox));
    EXPECT_EQ(actions.button("trash")->toolTip(), u"Delete (Ctrl+Z to undo)"_s);
    EXPECT_EQ(actions.button("macwindow.badge.plus")->toolTip(), u"Open in New Window (Ctrl+Shift+O)"_s);
    QStringList items = texts(more(actions));
    EXPECT_TRUE(items.contains(u"Find in Message (Ctrl+Alt+F)"_s));
    EXPECT_TRUE(items.contains(u"Print / Save PDF (Ctrl+P)"_s));
    EXPECT_EQ(items.first(), u"Font Size (100%)"_s);
    testing::saveReaderScreenshot(*window, u"action-bar-english"_s);
}

} // namespace
} // namespace tessary
