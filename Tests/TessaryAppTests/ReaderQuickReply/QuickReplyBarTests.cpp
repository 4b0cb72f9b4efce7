// The quick-reply bar at the foot of the reader, driven with real key presses and clicks: the
// reply it builds, drafts kept per message, sending and failing, the sender menu, the pop-out,
// the focus command reaching only the bar of the active window, and screenshots.
#include "../ReaderPane/ReaderPaneTestSupport.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"

#include "Localization/MailDateFormatter.h"
#include "MIME/QuotedEmailHTMLBuilder.h"
#include "ReaderAreasOf.h"
#include "ScreenshotChecks.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/SendingArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/Reader/InlineQuickReplyBar.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>

#include <chrono>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

class QuickReplyBarTest : public ReaderPaneTest {
protected:
    // The main window's reader, its window in front: keys and shortcuts go to the active window.
    ReaderPaneView& openInFront(const std::vector<MailMessage>& messages, QSize size = {1000, 760}) {
        ReaderPaneView& pane = open(messages, size);
        bringToFront(pane.window());
        return pane;
    }
    static void bringToFront(QWidget* window) {
        window->activateWindow();
        // Activation is granted by the window system some time after the request, so the helper
        // waits for it. Keys sent earlier could find the field without focus.
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    }
    static InlineQuickReplyBar& barOf(ReaderPaneView& pane) {
        // The bar is looked up by type, at any depth below the pane. In the test with two reader
        // windows, passing the right pane is therefore what selects the right bar.
        auto* bar = pane.findChild<InlineQuickReplyBar*>();
        EXPECT_NE(bar, nullptr);
        return *bar;
    }
    // Clicks into the field, goes to the end of its text and types, as a person would.
    static void type(InlineQuickReplyBar& bar, const QString& text) {
        // The click goes to the viewport, because that is the widget of a QPlainTextEdit that
        // receives the mouse, while keys go to the field itself. Ctrl+End then puts the caret
        // behind the existing text, so that a second call appends: "one\ntwo" followed by
        // "\nthree\nfour" gives four lines.
        QTest::mouseClick(bar.field()->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        QTest::keyClick(bar.field(), Qt::Key_End, Qt::ControlModifier);
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype n = 0; n < lines.size(); ++n) {
            // Return is pressed between the pieces and not after the last one. "\nthree\nfour"
            // splits into "", "three" and "four", which becomes Return, three, Return, four.
            // Return has to go without Control here, since with Control it sends the reply.
            if (n > 0) QTest::keyClick(bar.field(), Qt::Key_Return);
            for (QChar c : lines[n]) {
                // Characters without a key of their own arrive as committed text.
                if (c.unicode() < 0x80) QTest::keyClick(bar.field(), c.toLatin1());
                else QTest::sendKeyEvent(QTest::Click, bar.field(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }
    static void pressSend(InlineQuickReplyBar& bar) {
        // The chord goes to the field and not through the button, so it can also be tried while
        // the button is disabled. It returns before the send is finished, and callers wait for the
        // pending send or the banner.
        QTest::keyClick(bar.field(), Qt::Key_Return, Qt::ControlModifier);
    }
    std::optional<QString> draft(const std::string& id) const {
        // A missing entry gives nullopt, which differs from a stored empty string. The check that
        // emptying the field removes the draft depends on that difference.
        const auto found = model->reader().quickReplyDrafts().find(id);
        if (found == model->reader().quickReplyDrafts().end()) return std::nullopt;
        return found->second;
    }
    QString banner() const {
        return model->presentation().bannerNotice() ? model->presentation().bannerNotice()->message
                                                    : QString();
    }
    // The message in the undo window, as the compose window it reopens in shows it.
    ComposeContext takeBackPendingSend() {
        EXPECT_TRUE(model->sending().pendingSend());
        // The count is taken before cancelling, so that a composer opened earlier in the test is
        // not mistaken for the one reopened here. If none opens, the empty context returned below
        // lets the caller's checks fail without reading the end of an empty list.
        const std::size_t before = desktop.openedComposers.size();
        model->sending().cancelPendingSendAndReopen();
        EXPECT_EQ(desktop.openedComposers.size(), before + 1);
        return desktop.openedComposers.empty() ? ComposeContext{} : desktop.openedComposers.back();
    }
};

TEST_F(QuickReplyBarTest, TheReplyGoesToTheSenderAloneWithItsSubjectAndThreading) {
    started();
    struct SubjectCase {
        std::string subject;
        std::string expected;
    };
    // An existing "re:" at the very start is kept in whatever case, with or without a space after
    // it. "Reply soon" has no colon after "Re" and so gets a prefix. A leading space also defeats
    // the match, which is why " re: indented" ends up with two spaces after the new "Re:".
    const std::vector<SubjectCase> subjects{
        {"re: Lunch", "re: Lunch"},        {"RE:Lunch", "RE:Lunch"},       {"Re: Lunch", "Re: Lunch"},
        {"rE: mixed", "rE: mixed"},        {"Fwd: Lunch", "Re: Fwd: Lunch"}, {"Reply soon", "Re: Reply soon"},
        {"", "Re: "},                      {" re: indented", "Re:  re: indented"},
    };
    for (const SubjectCase& c : subjects) {
        MailMessage m = message(1, c.subject);
        EXPECT_EQ(InlineQuickReplyBar::makeQuickReply(model->windows(), m, "Ok", account.id).subject,
                  c.expected)
            << c.subject;
    }

    struct ThreadCase {
        std::optional<std::string> messageId;
        std::optional<std::string> references;
        std::optional<std::string> inReplyTo;
        std::string expectedReferences;
    };
    const std::vector<ThreadCase> threads{
        {std::nullopt, std::nullopt, std::nullopt, ""},
        {std::nullopt, "<a@x.test> <b@x.test>", std::nullopt, "<a@x.test> <b@x.test>"},
        {"<m@x.test>", std::nullopt, "<m@x.test>", "<m@x.test>"},
        {"<m@x.test>", "<a@x.test> <b@x.test>", "<m@x.test>", "<a@x.test> <b@x.test> <m@x.test>"},
    };
    for (const ThreadCase& c : threads) {
        MailMessage m = message(2, "Plans");
        m.messageIdHeader = c.messageId;
        m.references = c.references;
        const OutgoingMessage reply = InlineQuickReplyBar::makeQuickReply(model->windows(), m, "Ok", account.id);
        EXPECT_EQ(reply.inReplyTo, c.inReplyTo);
        EXPECT_EQ(reply.references, c.expectedReferences);
    }

    // Only the sender is addressed, whoever else the message went to; the text sits above the quote
    // in both bodies, and only the inline images travel along.
    MailMessage m = message(3, "Quarterly figures");
    m.from = address("Alice Example", "alice@example.com");
    m.to = {address("Bob", "bob@example.com"), address("Carol", "carol@example.com")};
    m.cc = {address("Dan", "dan@example.com")};
    m.htmlBody = "<p>See the chart <img src=\"cid:chart@x\"></p>";
    // The first attachment is marked inline and its content id matches the cid: link in the HTML
    // body. The second is an ordinary file, so a reply that copied the whole list would have two
    // attachments and fail the size check below.
    m.attachments = {
        MailAttachment{.id = "in1", .messageId = m.id, .filename = "chart.png", .mimeType = "image/png", .size = 3,
                       .contentId = "chart@x", .isInline = true, .data = bytesFromString("png")},
        MailAttachment{.id = "f1", .messageId = m.id, .filename = "figures.xlsx",
                       .mimeType = "application/vnd.ms-excel", .size = 4, .data = bytesFromString("xlsx")},
    };
    const OutgoingMessage reply =
        InlineQuickReplyBar::makeQuickReply(model->windows(), m, "Looks good.\nThanks", account.id);
    EXPECT_EQ(reply.fromAccountId, account.id);
    EXPECT_EQ(reply.to, (std::vector<EmailAddress>{m.from}));
    EXPECT_TRUE(reply.cc.empty());
    EXPECT_TRUE(reply.bcc.empty());
    const std::string date = MailDateFormatter::fullDateTime(m.date).toStdString();
    // The expected quote comes from the same builder and date text that a reply uses. This pins
    // the blank line between text and quote and their order, while the wording of the quote may
    // change without breaking the test.
    EXPECT_EQ(reply.textBody, "Looks good.\nThanks\n\n" + QuotedEmailHTMLBuilder::buildQuotedPlainText(
                                                           m, QuotedEmailHTMLBuilder::QuoteStyle::reply, date));
    ASSERT_TRUE(reply.htmlBody);
    const std::size_t userPart = reply.htmlBody->find("Looks good.");
    const std::size_t quotePart = reply.htmlBody->find("See the chart");
    // Both positions are checked before they are compared. npos is the largest value of its type,
    // so a missing quote would otherwise pass as lying after the user's text.
    ASSERT_NE(userPart, std::string::npos);
    ASSERT_NE(quotePart, std::string::npos);
    EXPECT_LT(userPart, quotePart);
    ASSERT_EQ(reply.attachments.size(), 1u);
    EXPECT_EQ(reply.attachments[0].filename, "chart.png");
    EXPECT_EQ(reply.attachments[0].contentId, "chart@x");
    EXPECT_TRUE(reply.attachments[0].isInline);
    EXPECT_EQ(reply.priority, MailPriority::normal);
    EXPECT_FALSE(reply.requestReadReceipt);
    EXPECT_FALSE(reply.sendIndividually);
    EXPECT_FALSE(reply.replyTo);
    EXPECT_FALSE(reply.fromAliasAddress);
}

TEST_F(QuickReplyBarTest, EachMessageKeepsItsOwnDraftAndBlankTextCannotBeSent) {
    const MailMessage a = message(1, "First");
    const MailMessage b = message(2, "Second");
    ReaderPaneView& pane = openInFront({a, b});
    select(pane, a.id);
    InlineQuickReplyBar& bar = barOf(pane);
    ASSERT_TRUE(waitUntil([&] { return bar.isVisible(); }));
    EXPECT_EQ(bar.field()->placeholderText(),
              QStringLiteral("快速回复 Alice Example…（Ctrl+Shift+E 聚焦 · Ctrl+↩ 发送）"));
    EXPECT_FALSE(bar.sendButton()->isEnabled());

    type(bar, QStringLiteral("Sounds good\nsee you"));
    // Read without waiting: the draft has to be stored while typing, not when another message is
    // selected or the field loses focus.
    EXPECT_EQ(draft(a.id), QStringLiteral("Sounds good\nsee you"));
    EXPECT_TRUE(bar.sendButton()->isEnabled());

    select(pane, b.id);
    // A message without a draft shows an empty field, and the switch also takes the focus away.
    // The type call below clicks into the field again before sending keys.
    EXPECT_EQ(bar.field()->toPlainText(), QString());
    EXPECT_FALSE(bar.field()->hasFocus());
    // Blanks and line breaks are a draft too, but nothing to send.
    type(bar, QStringLiteral("  \n "));
    EXPECT_EQ(draft(b.id), QStringLiteral("  \n "));
    EXPECT_FALSE(bar.sendButton()->isEnabled());
    // The chord is pressed although the button is disabled, because the keyboard route has to
    // refuse blank text by itself.
    pressSend(bar);
    // There is no event to wait for when nothing should happen. The fixed pause gives a send that
    // was wrongly started time to show up as a pending send or a banner.
    spinFor(300ms);
    EXPECT_FALSE(model->sending().pendingSend());
    EXPECT_EQ(banner(), QString());
    EXPECT_EQ(bar.field()->toPlainText(), QStringLiteral("  \n "));

    // Drafts are stored under the message id, so going back and forth brings both texts back
    // exactly, including the blanks and the line break of the second one.
    select(pane, a.id);
    EXPECT_EQ(bar.field()->toPlainText(), QStringLiteral("Sounds good\nsee you"));
    select(pane, b.id);
    EXPECT_EQ(bar.field()->toPlainText(), QStringLiteral("  \n "));

    // Emptying the field drops the draft.
    bar.field()->selectAll();
    QTest::keyClick(bar.field(), Qt::Key_Backspace);
    EXPECT_FALSE(draft(b.id));
    EXPECT_EQ(draft(a.id), QStringLiteral("Sounds good\nsee you"));
}

TEST_F(QuickReplyBarTest, TheFieldGrowsFromOneToFourLinesThenScrolls) {
    const MailMessage m = message(1, "Notes");
    ReaderPaneView& pane = openInFront({m});
    select(pane, m.id);
    InlineQuickReplyBar& bar = barOf(pane);
    // The heights are read straight after typing, so the field has to resize together with its
    // text and not in a later layout pass.
    const int oneLine = bar.field()->height();
    type(bar, QStringLiteral("one\ntwo"));
    const int twoLines = bar.field()->height();
    EXPECT_GT(twoLines, oneLine);
    type(bar, QStringLiteral("\nthree\nfour"));
    const int fourLines = bar.field()->height();
    // Lines have to add equal steps. If one line were 30 pixels high and two were 48, the step
    // would be 18 and four lines would have to measure 30 + 3 * 18 = 84.
    EXPECT_EQ(fourLines - oneLine, 3 * (twoLines - oneLine));
    type(bar, QStringLiteral("\nfive\nsix"));
    EXPECT_EQ(bar.field()->height(), fourLines);
    EXPECT_EQ(draft(m.id), QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix"));
}

TEST_F(QuickReplyBarTest, ControlReturnSendsThroughTheUndoWindowAndEmptiesTheBar) {
    MailMessage m = message(1, "Dinner on Friday");
    m.messageIdHeader = "<dinner@example.com>";
    m.references = "<plan@example.com>";
    m.cc = {address("Dan", "dan@example.com")};
    ReaderPaneView& pane = openInFront({m});
    select(pane, m.id);
    InlineQuickReplyBar& bar = barOf(pane);
    // The blanks and the line break around the text are there to be trimmed: the reopened body
    // below starts directly with "Count me in!" followed by the blank line before the quote.
    type(bar, QStringLiteral("  Count me in!\n"));
    ASSERT_TRUE(bar.field()->hasFocus());

    pressSend(bar);
    ASSERT_TRUE(waitUntil([&] { return model->sending().pendingSend().has_value(); }));
    // The pending send and the end of the bar's own work are separate conditions. The emptied
    // field, the dropped draft and the lost focus are checked after both hold.
    ASSERT_TRUE(waitUntil([&] { return !bar.isSendingQuickReply(); }));
    EXPECT_EQ(bar.field()->toPlainText(), QString());
    EXPECT_FALSE(draft(m.id));
    EXPECT_FALSE(bar.field()->hasFocus());
    EXPECT_EQ(model->sending().pendingSend()->recipientSummary, QStringLiteral("Alice Example"));

    const ComposeContext sent = takeBackPendingSend();
    EXPECT_EQ(sent.defaultAccountId, account.id);
    EXPECT_EQ(sent.initialTo, QStringLiteral("\"Alice Example\" <alice@example.com>"));
    EXPECT_EQ(sent.initialCc, QString());
    EXPECT_EQ(sent.initialSubject, QStringLiteral("Re: Dinner on Friday"));
    EXPECT_TRUE(sent.initialBody.startsWith(QStringLiteral("Count me in!\n\n"))) << sent.initialBody.toStdString();
    EXPECT_EQ(sent.inReplyTo, "<dinner@example.com>");
    // The original's own id is appended to the references it carried, so the chain has two
    // entries, the older one first.
    EXPECT_EQ(sent.references, "<plan@example.com> <dinner@example.com>");
}

TEST_F(QuickReplyBarTest, AFailedSendShowsTheErrorAndKeepsTheText) {
    const MailMessage m = message(1, "Invoice");
    ReaderPaneView& pane = openInFront({m});
    // Without an undo window the send is awaited and its failure reaches the bar (nothing listens on
    // the account's SMTP port).
    model->preferences().setUndoSendDelay(UndoSendDelay::off);
    select(pane, m.id);
    InlineQuickReplyBar& bar = barOf(pane);
    type(bar, QStringLiteral("Paid today"));
    // This test sends with the button, where the others use the chord, so both routes are covered.
    click(bar.sendButton());
    // Just the fixed start of the banner is compared, because the rest describes the connection
    // error and can differ between systems.
    ASSERT_TRUE(waitUntil([&] { return banner().startsWith(QStringLiteral("快速回复失败：")); }));
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    // The sending state has to end after a failure too. The field, the draft and the enabled
    // button are checked afterwards, so that the user can try again with the same text.
    ASSERT_TRUE(waitUntil([&] { return !bar.isSendingQuickReply(); }));
    EXPECT_EQ(bar.field()->toPlainText(), QStringLiteral("Paid today"));
    EXPECT_EQ(draft(m.id), QStringLiteral("Paid today"));
    EXPECT_TRUE(bar.sendButton()->isEnabled());
    EXPECT_TRUE(desktop.openedComposers.empty());
}

TEST_F(QuickReplyBarTest, AMessageWithoutItsAccountSendsFromDefaultAndFails) {
    MailMessage orphan = message(7, "From a removed mailbox");
    // A random id matches no stored account, which leaves the bar without an account for this
    // message. It then shows the default mailbox label and blue as its colour.
    orphan.accountId = Uuid::random();
    ReaderPaneView& main = open({});
    (void)main;
    StandaloneReaderInputs inputs;
    inputs.windowId = Uuid::random();
    inputs.message = orphan;
    inputs.onClose = [] {};
    ReaderPaneView* pane = newWindow(
        {900, 700}, [&](QWidget* host) { return new ReaderPaneView(readerAreasOf(*model), inputs, host); });
    bringToFront(pane->window());
    InlineQuickReplyBar& bar = barOf(*pane);
    ASSERT_TRUE(waitUntil([&] { return bar.isVisible(); }));
    EXPECT_EQ(bar.senderLabel(), QStringLiteral("发件身份：默认邮箱"));
    EXPECT_EQ(bar.accountColor(), swiftUIColor(AccountColor::blue));
    type(bar, QStringLiteral("Still there?"));
    pressSend(bar);
    ASSERT_TRUE(waitUntil([&] { return banner().startsWith(QStringLiteral("快速回复失败：")); }));
    // The undo delay is left as it is here, and in the Ctrl+Return test that leads to a pending
    // send. The failure therefore has to come before anything is queued.
    EXPECT_FALSE(model->sending().pendingSend());
    EXPECT_EQ(bar.field()->toPlainText(), QStringLiteral("Still there?"));
    EXPECT_EQ(draft(orphan.id), QStringLiteral("Still there?"));
}

TEST_F(QuickReplyBarTest, TheSenderMenuChoosesTheAccountUntilTheNextMessage) {
    MailAccount second = makeAccount(2);
    second.color = AccountColor::green;
    MailAccount bare = makeAccount(3);
    // An account without a display name is listed by its bare address, with no angle brackets, as
    // the third menu entry below shows. The sender label uses the address in the same way.
    bare.displayName = "";
    seed->upsertAccount(second);
    seed->upsertAccount(bare);
    account.color = AccountColor::orange;
    // The fixture's account is stored again with its new colour before the pane opens, so that the
    // bar shows orange from the start and a later change to green can be seen.
    seed->upsertAccount(account);
    const MailMessage a = message(1, "Offer");
    const MailMessage b = message(2, "Other");
    ReaderPaneView& pane = openInFront({a, b});
    select(pane, a.id);
    InlineQuickReplyBar& bar = barOf(pane);
    EXPECT_EQ(bar.senderLabel(), QStringLiteral("发件身份：Account 1"));
    EXPECT_EQ(bar.accountColor(), swiftUIColor(AccountColor::orange));

    click(bar.senderButton());
    QMenu* menu = bar.senderMenu();
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    QStringList texts;
    for (QAction* item : items) texts << item->text();
    std::vector<bool> checked;
    // The current account is marked by an icon on its entry, so the test looks for a non-null icon
    // and not for the checked state of the action.
    for (QAction* item : items) checked.push_back(!item->icon().isNull());
    EXPECT_EQ(texts.join(QLatin1Char('|')), QStringLiteral("Account 1 <user1@example.com>|Account 2 <user2@example.com>|"
                                                           "user3@example.com"));
    EXPECT_EQ(checked, (std::vector<bool>{true, false, false}));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(items[1]).center());
    ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
    EXPECT_EQ(bar.senderLabel(), QStringLiteral("发件身份：Account 2"));
    EXPECT_EQ(bar.accountColor(), swiftUIColor(AccountColor::green));
    // The controls ease into the new colour.
    EXPECT_TRUE(waitUntil([&] { return bar.shownTint() == swiftUIColor(AccountColor::green); }));

    type(bar, QStringLiteral("Accepted"));
    pressSend(bar);
    ASSERT_TRUE(waitUntil([&] { return model->sending().pendingSend().has_value(); }));
    // The label could change without the choice reaching the message. The account of the reopened
    // composition proves that the reply was really sent from the second one.
    EXPECT_EQ(takeBackPendingSend().defaultAccountId, second.id);

    // Another message starts from its own account again, and so does the first one on return.
    select(pane, b.id);
    EXPECT_EQ(bar.activeReplyAccount()->id, account.id);
    select(pane, a.id);
    EXPECT_EQ(bar.activeReplyAccount()->id, account.id);

    // A chosen account that is removed falls back to the message's own.
    click(bar.senderButton());
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    // The entry is taken from the menu again and not from the earlier list, so the click does not
    // depend on those actions still existing.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[2]).center());
    EXPECT_EQ(bar.activeReplyAccount()->id, bare.id);
    EXPECT_EQ(bar.senderLabel(), QStringLiteral("发件身份：user3@example.com"));
    ASSERT_TRUE(finish([&] { return model->accountsArea().deleteAccount(bare); }));
    ASSERT_TRUE(waitUntil([&] { return bar.senderLabel() == QStringLiteral("发件身份：Account 1"); }));
    EXPECT_EQ(bar.activeReplyAccount()->id, account.id);
}

TEST_F(QuickReplyBarTest, PopOutOpensTheReplyWithTheTextAndKeepsIt) {
    const MailMessage m = message(1, "Question");
    ReaderPaneView& pane = openInFront({m});
    select(pane, m.id);
    InlineQuickReplyBar& bar = barOf(pane);
    EXPECT_EQ(bar.popOutButton()->toolTip(), QStringLiteral("携带当前输入内容，在完整写信窗口中回复"));
    type(bar, QStringLiteral("  Let me think  "));
    click(bar.popOutButton());
    ASSERT_TRUE(waitUntil([&] { return !desktop.openedComposers.empty(); }));
    EXPECT_EQ(desktop.openedComposers.back().initialSubject, QStringLiteral("Re: Question"));
    EXPECT_EQ(desktop.openedComposers.back().initialBody, QStringLiteral("Let me think"));
    // Unlike a send, the pop-out leaves the bar alone. The composer gets the trimmed text, while
    // the field and the draft keep the blanks around it.
    EXPECT_EQ(bar.field()->toPlainText(), QStringLiteral("  Let me think  "));
    EXPECT_EQ(draft(m.id), QStringLiteral("  Let me think  "));
}

TEST_F(QuickReplyBarTest, TheFocusCommandReachesOnlyTheBarOfTheActiveWindow) {
    const MailMessage first = message(1, "Main");
    const MailMessage other = message(2, "Standalone");
    ReaderPaneView& main = openInFront({first, other});
    select(main, first.id);
    StandaloneReaderInputs inputs;
    inputs.windowId = Uuid::random();
    inputs.message = other;
    inputs.onClose = [] {};
    ReaderPaneView* standalone =
        newWindow({800, 700}, [&](QWidget* host) { return new ReaderPaneView(readerAreasOf(*model), inputs, host); });
    ASSERT_TRUE(waitUntil([&] { return barOf(*standalone).isVisible(); }));
    InlineQuickReplyBar& mainBar = barOf(main);
    InlineQuickReplyBar& standaloneBar = barOf(*standalone);
    // A window remembers its focus widget even while it is in the background, whereas hasFocus is
    // false there. Asking the window is therefore the way to notice a bystander bar that took the
    // focus wrongly.
    const auto focusedIn = [](InlineQuickReplyBar& bar) { return bar.window()->focusWidget() == bar.field(); };

    for (ReaderPaneView* target : {standalone, &main}) {
        InlineQuickReplyBar& targetBar = barOf(*target);
        InlineQuickReplyBar& bystander = target == standalone ? mainBar : standaloneBar;
        // Both fields give up their focus before each round. Otherwise focus left from the round
        // before could satisfy the wait or fail the bystander check without the command having
        // done anything.
        mainBar.field()->clearFocus();
        standaloneBar.field()->clearFocus();
        target->window()->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == target->window(); }));
        // The command goes through the model that both panes share, so both bars can see it and
        // have to tell by their own window whether it is meant for them.
        model->navigation().triggerQuickReplyFocus();
        ASSERT_TRUE(waitUntil([&] { return targetBar.field()->hasFocus(); }));
        EXPECT_FALSE(focusedIn(bystander));
    }

    // With another window in front neither bar takes the focus.
    mainBar.field()->clearFocus();
    standaloneBar.field()->clearFocus();
    QWidget elsewhere;
    elsewhere.resize(300, 200);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &elsewhere; }));
    model->navigation().triggerQuickReplyFocus();
    spinFor(200ms);
    EXPECT_FALSE(focusedIn(mainBar));
    EXPECT_FALSE(focusedIn(standaloneBar));
}

TEST_F(QuickReplyBarTest, ScreenshotsLightAndDarkInChineseAndEnglish) {
    MailMessage en = message(1, "Project timeline");
    MailMessage cjk = message(2, "关于下周产品发布会的安排");
    cjk.from = address("王小明", "xiaoming@example.cn");
    ReaderPaneView& pane = openInFront({en, cjk}, {1000, 700});
    InlineQuickReplyBar& bar = barOf(pane);
    const QPalette original = QApplication::palette();
    struct Shot {
        const char* name;
        AppLanguage language;
        bool dark;
        const MailMessage* shown;
        QString text;
    };
    const Shot shots[] = {
        {"zh-light", AppLanguage::zhHans, false, &cjk, QStringLiteral("收到，我会准时参加。\n请把会议资料也发我一份")},
        {"zh-dark-empty", AppLanguage::zhHans, true, &cjk, QString()},
        {"en-light-empty", AppLanguage::en, false, &en, QString()},
        {"en-dark", AppLanguage::en, true, &en, QStringLiteral("Thursday works for me.")},
    };
    for (const Shot& shot : shots) {
        L10n::shared().setPreference(shot.language);
        QApplication::setPalette(shot.dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        select(pane, shot.shown->id);
        if (!shot.text.isEmpty()) type(bar, shot.text);
        spinFor(300ms);
        const QString name = QStringLiteral("quickreply-%1").arg(QLatin1String(shot.name));
        const QImage picture = saveScreenshot(bar, name);
        expectDrawn(picture, name);
        expectScheme(picture, shot.dark, name);
        const QString paneName = QStringLiteral("quickreply-pane-%1").arg(QLatin1String(shot.name));
        expectDrawn(saveScreenshot(*pane.window(), paneName), paneName);
        // Clearing also drops the draft. The two Chinese shots show the same message, so without
        // this the text of "zh-light" would come back in "zh-dark-empty".
        bar.field()->clear();
        if (!shot.text.isEmpty()) {
            // The typed text is in the picture: the field looks otherwise once it is empty.
            spinFor(300ms);
            const QImage empty = bar.grab().toImage();
            const qreal scale = picture.devicePixelRatio();
            // The picture is in device pixels and the widget geometry in logical ones. At a ratio
            // of 2, a field at (10, 8) measuring 300 by 24 covers (20, 16) and 600 by 48 in the
            // picture.
            const QRect field(bar.field()->mapTo(&bar, QPoint(0, 0)) * scale, bar.field()->size() * scale);
            EXPECT_GT(differingShare(picture, empty, field), 0.01) << name.toStdString();
        }
    }
    // The palette belongs to the whole application, so the one saved before the loop is put back
    // for the tests that follow.
    QApplication::setPalette(original);
}

} // namespace
} // namespace tessary::testing
