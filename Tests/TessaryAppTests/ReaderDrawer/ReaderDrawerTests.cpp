// The correspondence drawer in a reader over a started view model and a real store: when it shows,
// its tabs and their opening choice, expanding and collapsing, the jump to the newest message, the
// rows' hits and clicks, the expand requests of the view model and the standalone window's rules.
#include "../ReaderPane/ReaderPaneTestSupport.h"
#include "../MailBodyCovers/ScreenPixels.h"

#include "ReaderAreasOf.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/Reader/CorrespondenceHistoryDrawer.h"
#include "Views/Reader/CorrespondenceHistoryRow.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>

#include <chrono>

namespace tessary::testing {
namespace {

using Mode = CorrespondenceHistoryDrawer::Mode;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class ReaderDrawerTest : public ReaderPaneTest {
protected:
    // A conversation of three from Alice (oldest first), two more of Alice's on other subjects and
    // one from Dave that shares nothing with anyone.
    void SetUp() override {
        ReaderPaneTest::SetUp();
        plan1 = message(1, "Plan");
        plan2 = message(2, "Re: Plan");
        plan2.snippet = "budget numbers attached";
        plan3 = message(3, "Re: Plan");
        plan3.isRead = true;
        alpha = message(4, "Alpha budget");
        beta = message(5, "Beta");
        solo = message(6, "Lonely note");
        solo.from = address("Dave", "dave@example.org");
        solo.to = {address("Erin", "erin@example.org")};
    }

    static CorrespondenceHistoryDrawer& drawerOf(ReaderPaneView& pane) {
        auto* drawer = qobject_cast<CorrespondenceHistoryDrawer*>(pane.slotWidgets().correspondenceDrawer);
        EXPECT_NE(drawer, nullptr);
        return *drawer;
    }
    static std::vector<std::string> rowIds(const CorrespondenceHistoryDrawer& drawer) {
        std::vector<std::string> ids;
        for (const CorrespondenceHistoryRow* row : drawer.rows())
            ids.push_back(row->item().id);
        return ids;
    }
    static bool settledOpen(const CorrespondenceHistoryDrawer& drawer) {
        return drawer.isExpanded() && drawer.isSettled() && drawer.listArea()->isVisible();
    }

    MailMessage plan1, plan2, plan3, alpha, beta, solo;
};

TEST_F(ReaderDrawerTest, ShowsOnlyWhileAListHoldsTwoAndStartsAfreshWhenShownAgain) {
    ReaderPaneView& pane = open({plan1, plan2, plan3, alpha, beta, solo});
    CorrespondenceHistoryDrawer& drawer = drawerOf(pane);
    select(pane, solo.id);
    EXPECT_TRUE(drawer.isHidden());

    select(pane, plan1.id);
    ASSERT_TRUE(waitUntil([&] { return drawer.isVisible(); }));
    EXPECT_EQ(drawer.mode(), Mode::subjectThread);
    EXPECT_FALSE(drawer.isExpanded()) << "the main window's drawer starts collapsed";
    EXPECT_TRUE(drawer.listArea()->isHidden());
    EXPECT_EQ(drawer.expandButton()->text(), u"展开查看"_s);
    ASSERT_NE(drawer.tab(Mode::subjectThread), nullptr);
    ASSERT_NE(drawer.tab(Mode::senderHistory), nullptr);
    EXPECT_EQ(drawer.tab(Mode::subjectThread)->text(), u"同主题"_s);
    EXPECT_EQ(drawer.tab(Mode::senderHistory)->text(), u"与 Alice Example"_s);

    click(drawer.expandButton());
    ASSERT_TRUE(waitUntil([&] { return settledOpen(drawer); }));
    EXPECT_EQ(drawer.expandButton()->text(), u"收起列表"_s);
    EXPECT_EQ(rowIds(drawer), (std::vector<std::string>{plan1.id, plan2.id, plan3.id}));
    EXPECT_GE(drawer.listArea()->height(), 111);
    EXPECT_LE(drawer.listArea()->height(), 197);

    // The conversation shrinks to one message: the drawer moves to the sender tab and stays open.
    select(pane, alpha.id);
    ASSERT_TRUE(waitUntil([&] { return drawer.mode() == Mode::senderHistory; }));
    EXPECT_TRUE(drawer.isExpanded());
    EXPECT_EQ(drawer.tab(Mode::subjectThread), nullptr);

    // Away and back: the drawer left the layout, so it opens as a new one would.
    select(pane, solo.id);
    ASSERT_TRUE(waitUntil([&] { return drawer.isHidden(); }));
    EXPECT_TRUE(pane.findChildren<QWidget*>().contains(drawer.listArea()));
    select(pane, plan2.id);
    ASSERT_TRUE(waitUntil([&] { return drawer.isVisible(); }));
    EXPECT_FALSE(drawer.isExpanded());
    EXPECT_EQ(drawer.mode(), Mode::subjectThread);
}

TEST_F(ReaderDrawerTest, OpensOnTheSenderTabWhenTheConversationIsOneMessage) {
    ReaderPaneView& pane = open({plan1, plan2, plan3, alpha, beta, solo});
    CorrespondenceHistoryDrawer& drawer = drawerOf(pane);
    select(pane, alpha.id);
    ASSERT_TRUE(waitUntil([&] { return drawer.isVisible(); }));
    EXPECT_EQ(drawer.mode(), Mode::senderHistory);
    EXPECT_EQ(drawer.tab(Mode::subjectThread), nullptr);
    ASSERT_NE(drawer.tab(Mode::senderHistory), nullptr);
    EXPECT_EQ(drawer.inputs().correspondenceMessages.size(), 5u);
    // Newest first, as the view model lists it.
    EXPECT_EQ(drawer.displayedItems().front().id, beta.id);
}

TEST_F(ReaderDrawerTest, TabsSwitchListsAndExpandButNeverCollapse) {
    ReaderPaneView& pane = open({plan1, plan2, plan3, alpha, beta, solo});
    CorrespondenceHistoryDrawer& drawer = drawerOf(pane);
    select(pane, plan1.id);
    ASSERT_TRUE(waitUntil([&] { return drawer.isVisible(); }));

    click(drawer.tab(Mode::subjectThread));
    EXPECT_TRUE(drawer.isExpanded()) << "the selected tab opens a collapsed list";
    EXPECT_EQ(drawer.mode(), Mode::subjectThread);
    ASSERT_TRUE(waitUntil([&] { return settledOpen(drawer); }));
    click(drawer.tab(Mode::subjectThread));
    EXPECT_TRUE(drawer.isExpanded()) << "pressing it again changes nothing";

    click(drawer.tab(Mode::senderHistory));
    EXPECT_EQ(drawer.mode(), Mode::senderHistory);
    ASSERT_TRUE(waitUntil([&] { return drawer.rows().size() == 5; }));
    EXPECT_EQ(rowIds(drawer).front(), beta.id);

    click(drawer.titleButton());
    EXPECT_FALSE(drawer.isExpanded());
    ASSERT_TRUE(waitUntil([&] { return drawer.isSettled() && drawer.listArea()->isHidden(); }));
    EXPECT_EQ(drawer.mode(), Mode::senderHistory);
    click(drawer.titleButton());
    EXPECT_TRUE(drawer.isExpanded());
}

TEST_F(ReaderDrawerTest, JumpGoesToTheNewestListedMessageAndHidesOnIt) {
    ReaderPaneView& pane = open({plan1, plan2, plan3, alpha, beta, solo});
    CorrespondenceHistoryDrawer& drawer = drawerOf(pane);
    select(pane, plan1.id);
    ASSERT_TRUE(waitUntil([&] { return drawer.jumpButton() != nullptr; }));
    EXPECT_EQ(drawer.jumpButton()->text(), u"跳到最新回复"_s);
    EXPECT_EQ(drawer.jumpButton()->toolTip(), u"快速切换到本往来中最新的一封邮件"_s);
    click(drawer.jumpButton());
    ASSERT_TRUE(waitUntil([&] {
        const ReaderAnalysis* a = pane.context().analysis();
        return a && a->message.id == plan3.id && !a->isLoading;
    }));
    ASSERT_TRUE(waitUntil([&] { return drawer.inputs().currentMessage.id == plan3.id; }));
    EXPECT_EQ(drawer.jumpButton(), nullptr);
}

TEST_F(ReaderDrawerTest, RowsMarkHitsOpenMessagesAndOfferAWindow) {
    ReaderPaneView& pane = open({plan1, plan2, plan3, alpha, beta, solo});
    CorrespondenceHistoryDrawer& drawer = drawerOf(pane);
    select(pane, plan1.id);
    ASSERT_TRUE(waitUntil([&] { return drawer.isVisible(); }));
    // The search the drawer marks its rows by (the reader's own highlight is the search it was opened from).
    model->navigation().search(u"BUDGET is:unread from:plan"_s);
    click(drawer.expandButton());
    ASSERT_TRUE(waitUntil([&] { return settledOpen(drawer) && drawer.inputs().searchQuery.startsWith(u"BUDGET"); }));
    std::vector<std::pair<bool, bool>> marks; // current, hit
    for (const CorrespondenceHistoryRow* row : drawer.rows())
        marks.emplace_back(row->isCurrent(), row->isSearchHit());
    EXPECT_EQ(marks, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {false, false}}));

    // Operator terms alone mark nothing. Another search marks the same rows again: none is built anew.
    const std::vector<CorrespondenceHistoryRow*> built = drawer.rows();
    model->navigation().search(u"is:unread has:attachment"_s);
    ASSERT_TRUE(waitUntil([&] { return drawer.inputs().searchQuery.startsWith(u"is:"); }));
    for (const CorrespondenceHistoryRow* row : drawer.rows()) {
        EXPECT_FALSE(row->isSearchHit());
        EXPECT_EQ(row->searchQuery(), u"is:unread has:attachment"_s);
    }
    EXPECT_EQ(drawer.rows(), built);

    CorrespondenceHistoryRow* second = drawer.rows()[1];
    // The quick-reply bar can still come in below and move the rows up under a pointer that stays
    // put (no enter then): the pointer follows the row, as a hand would.
    const QPoint onSecond(40, second->height() / 2);
    ASSERT_TRUE(waitUntil([&] {
        if (QCursor::pos() != second->mapToGlobal(onSecond))
            QTest::mouseMove(second, onSecond);
        return second->isWindowButtonShown() && second->windowButton()->isVisible();
    }));
    click(second->windowButton());
    EXPECT_EQ(desktop.openedReaders, (std::vector<std::string>{plan2.id}));

    click(second->mainButton());
    ASSERT_TRUE(waitUntil([&] {
        const ReaderAnalysis* a = pane.context().analysis();
        return a && a->message.id == plan2.id && !a->isLoading;
    }));
    ASSERT_TRUE(waitUntil([&] { return !drawer.rows().empty() && drawer.rows()[1]->isCurrent(); }));
    EXPECT_FALSE(drawer.rows()[0]->isCurrent());
    EXPECT_TRUE(drawer.isExpanded()) << "the drawer keeps its state across messages";
}

// The open message is read as it opens: its row has no unread dot from then on, not only after
// another message is opened; marked unread again, its row says so.
TEST_F(ReaderDrawerTest, TheOpenMessagesRowFollowsItsReadState) {
    ReaderPaneView& pane = open({plan1, plan2, plan3, alpha, beta, solo});
    CorrespondenceHistoryDrawer& drawer = drawerOf(pane);
    ASSERT_TRUE(finish([&] { return model->list().selectMessage(plan1.id); }));
    ASSERT_TRUE(waitUntil([&] {
        const ReaderAnalysis* a = pane.context().analysis();
        return a && a->message.id == plan1.id && !a->isLoading && a->message.isRead;
    }));
    ASSERT_TRUE(waitUntil([&] { return drawer.isVisible(); }));
    click(drawer.expandButton());
    ASSERT_TRUE(waitUntil([&] { return settledOpen(drawer); }));
    const auto rowOf = [&](const std::string& id) -> const CorrespondenceHistoryRow* {
        for (const CorrespondenceHistoryRow* row : drawer.rows())
            if (row->item().id == id) return row;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return rowOf(plan1.id) && rowOf(plan1.id)->isCurrent() && rowOf(plan1.id)->item().isRead; }))
        << "the open message's row still shows it unread";
    EXPECT_FALSE(rowOf(plan2.id)->item().isRead);
    keepArtifact(grabDisplay(), u"drawer-open-message-read"_s);

    ASSERT_TRUE(finish([&] { return model->actions().toggleRead(*model->reader().selectedMessageDetail()); }));
    EXPECT_TRUE(waitUntil([&] { return rowOf(plan1.id) && !rowOf(plan1.id)->item().isRead; }));
}

TEST_F(ReaderDrawerTest, ExpandRequestsOpenTheDrawerEvenOneShownInTheSameTurn) {
    ReaderPaneView& pane = open({plan1, plan2, plan3, alpha, beta, solo});
    CorrespondenceHistoryDrawer& drawer = drawerOf(pane);
    select(pane, solo.id);
    ASSERT_TRUE(drawer.isHidden());
    // Opening the correspondence of another message selects it and asks in the same turn.
    model->list().openCorrespondence(plan2);
    ASSERT_TRUE(waitUntil([&] { return drawer.isVisible() && settledOpen(drawer); }));
    EXPECT_EQ(drawer.mode(), Mode::subjectThread);
    EXPECT_EQ(pane.context().analysis()->message.id, plan2.id);

    // A request on a collapsed drawer that shows the sender tab goes back to the conversation.
    click(drawer.tab(Mode::senderHistory));
    click(drawer.titleButton());
    ASSERT_TRUE(waitUntil([&] { return !drawer.isExpanded() && drawer.isSettled(); }));
    model->navigation().raiseExpandCorrespondenceTrigger();
    ASSERT_TRUE(waitUntil([&] { return settledOpen(drawer); }));
    EXPECT_EQ(drawer.mode(), Mode::subjectThread);

    // A request for a message without a drawer is dropped, not kept for a later one.
    select(pane, solo.id);
    ASSERT_TRUE(waitUntil([&] { return drawer.isHidden(); }));
    model->navigation().raiseExpandCorrespondenceTrigger();
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    select(pane, plan1.id);
    ASSERT_TRUE(waitUntil([&] { return drawer.isVisible(); }));
    EXPECT_FALSE(drawer.isExpanded());
}

TEST_F(ReaderDrawerTest, StandaloneWindowOpensExpandedAndChoosesThroughItsCallback) {
    open({plan1, plan2, plan3, alpha, beta, solo});
    std::vector<std::string> chosen;
    StandaloneReaderInputs inputs;
    inputs.windowId = Uuid::random();
    inputs.message = plan1;
    inputs.threadMessages = std::vector<MailMessage>{plan1};
    inputs.correspondenceMessages = std::vector<MailMessage>{beta, alpha, plan1};
    inputs.onSelectMessage = [&](const MailMessage& m) { chosen.push_back(m.id); };
    inputs.onClose = [] {};
    ReaderPaneView* standalone =
        newWindow({900, 700}, [&](QWidget* host) { return new ReaderPaneView(readerAreasOf(*model), inputs, host); });
    CorrespondenceHistoryDrawer& drawer = drawerOf(*standalone);
    ASSERT_TRUE(waitUntil([&] { return drawer.isVisible(); }));
    EXPECT_FALSE(drawer.isExpanded()) << "a conversation of one opens collapsed";
    EXPECT_EQ(drawer.mode(), Mode::senderHistory);

    // The conversation grows to three: the standalone drawer turns to it and opens.
    inputs.threadMessages = std::vector<MailMessage>{plan1, plan2, plan3};
    standalone->setStandaloneInputs(inputs);
    ASSERT_TRUE(waitUntil([&] { return settledOpen(drawer); }));
    EXPECT_EQ(drawer.mode(), Mode::subjectThread);

    click(drawer.rows()[2]->mainButton());
    EXPECT_EQ(chosen, (std::vector<std::string>{plan3.id}));
    EXPECT_NE(model->reader().selectedMessageId(), std::optional<std::string>(plan3.id));

    // A new standalone window with a conversation of three starts open.
    ReaderPaneView* second =
        newWindow({900, 700}, [&](QWidget* host) { return new ReaderPaneView(readerAreasOf(*model), inputs, host); });
    CorrespondenceHistoryDrawer& secondDrawer = drawerOf(*second);
    ASSERT_TRUE(waitUntil([&] { return secondDrawer.isVisible(); }));
    EXPECT_TRUE(secondDrawer.isExpanded());
    EXPECT_EQ(secondDrawer.mode(), Mode::subjectThread);
}

TEST_F(ReaderDrawerTest, ScreenshotsLightAndDarkInChineseAndEnglish) {
    plan2.hasAttachments = true;
    plan2.isRead = false;
    MailMessage sent = message(7, "Re: Plan");
    sent.folderRole = FolderRole::sent;
    sent.from = address("Bob", "bob@example.com");
    sent.to = {address("Alice Example", "alice@example.com")};
    sent.snippet = "Sounds good, see you Thursday";
    MailMessage cjk = message(8, "关于下周产品发布会的安排");
    cjk.snippet = "各位好：下周三下午两点在三楼会议室召开产品发布会";
    MailMessage cjkReply = message(9, "回复：关于下周产品发布会的安排");
    cjkReply.snippet = "收到，我会提前十分钟到场";
    ReaderPaneView& pane = open({plan1, plan2, plan3, sent, alpha, beta, cjk, cjkReply}, {1100, 760});
    CorrespondenceHistoryDrawer& drawer = drawerOf(pane);
    const QPalette original = QApplication::palette();
    struct Shot {
        const char* name;
        AppLanguage language;
        bool dark;
        const MailMessage* shown;
        QString query;
        Mode tab;
    } shots[] = {
        {"drawer-zh-light", AppLanguage::zhHans, false, &plan1, u"budget"_s, Mode::subjectThread},
        {"drawer-en-light", AppLanguage::en, false, &plan1, u"plan"_s, Mode::senderHistory},
        {"drawer-zh-dark", AppLanguage::zhHans, true, &cjk, u"发布会"_s, Mode::subjectThread},
        {"drawer-en-dark", AppLanguage::en, true, &plan1, u"budget"_s, Mode::subjectThread},
    };
    for (const Shot& shot : shots) {
        model->navigation().search(shot.query);
        L10n::shared().setPreference(shot.language);
        QApplication::setPalette(shot.dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        select(pane, shot.shown->id);
        // The language and the palette reach the reader on its next refresh: have it now.
        pane.context().refreshNow();
        ASSERT_TRUE(waitUntil([&] { return drawer.isVisible(); }));
        click(drawer.tab(shot.tab));
        ASSERT_TRUE(waitUntil([&] { return settledOpen(drawer); }))
            << shot.name << " expanded " << drawer.isExpanded() << " settled " << drawer.isSettled() << " visible "
            << drawer.listArea()->isVisible() << " height " << drawer.listArea()->height();
        if (!drawer.rows().empty() && drawer.rows().size() > 1) {
            QPointer<CorrespondenceHistoryRow> hovered = drawer.rows()[1];
            QTest::mouseMove(pane.window(), QPoint(5, 5)); // off the rows first: the last shot left it there
            QTest::mouseMove(hovered, QPoint(40, hovered->height() / 2));
            EXPECT_TRUE(waitUntil([&] { return hovered && hovered->isWindowButtonShown(); }));
        }
        spinFor(300ms);
        saveScreenshot(*pane.window(), QString::fromLatin1(shot.name));
        saveScreenshot(drawer, QString::fromLatin1(shot.name) + u"-drawer"_s);
    }
    QApplication::setPalette(original);
}

} // namespace
} // namespace tessary::testing
