// The reader pane over a started view model and a real store: the empty pane, the header's rows
// and actions (notes, chips, details, sender card, tracker badge, unsubscribe, receipts), the
// body forms and the find command reaching only the reader of the active window.
#include "ReaderPaneTestSupport.h"

#include "MailViewModelProbe.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/MailWebView.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/Reader/EmptyReaderPane.h"
#include "Views/Reader/ReaderBodyArea.h"
#include "Views/Reader/SenderCardPopup.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

#include <optional>

namespace tessary::testing {
namespace {

// Records the URLs handed to the desktop for the web schemes.
class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    // Registers this object under both schemes, so a QDesktopServices::openUrl call for http or
    // https invokes the "open" slot by name instead of starting a real browser. The lookup by name
    // goes through the meta-object, which is why the class needs Q_OBJECT and the .moc include at
    // the end.
    BrowserRecorder() {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // The handlers are registered for the whole process. They have to go before this object does,
    // or a later openUrl would be directed at a destroyed receiver.
    ~BrowserRecorder() override {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    // Grows over the recorder's life and is not reset between cases, so a comparison with it
    // covers every web URL opened so far in the test.
    QStringList opened;

public slots:
    // A mailto link does not arrive here, because only http and https are registered.
    void open(const QUrl& url) { opened.append(url.toString()); }
};


TEST_F(ReaderPaneTest, EmptyPaneUntilAMessageIsSelected) {
    MailMessage first = message(1, "Quarterly numbers");
    ReaderPaneView& pane = open({first});
    // Clearing the selection explicitly makes the test independent of whatever open() leaves
    // selected.
    ASSERT_TRUE(finish([&] { return model->list().selectMessage(std::nullopt, false); }));
    ASSERT_TRUE(waitUntil([&] { return pane.showsEmptyPane(); }));
    EXPECT_EQ(pane.emptyPane()->shownVariant(), EmptyReaderPane::Variant::ordinary);
    EXPECT_EQ(pane.emptyPane()->titleText(), QStringLiteral("选择一封邮件开始阅读"));
    // The hints come as one flat list of alternating key and description: three pairs, six
    // strings.
    EXPECT_EQ(pane.emptyPane()->hintTexts(),
              (QStringList{QStringLiteral("Ctrl+F"), QStringLiteral("搜索邮件"), QStringLiteral("Ctrl+\\"),
                           QStringLiteral("专注阅读"), QStringLiteral("C"), QStringLiteral("写新邮件")}));
    model->navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::todoReminders));
    ASSERT_TRUE(waitUntil([&] { return pane.emptyPane()->shownVariant() == EmptyReaderPane::Variant::todo; }));
    EXPECT_TRUE(pane.emptyPane()->hintTexts().isEmpty());
    model->navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    // The list is filled again after the switch of mailbox. Only one message was seeded, so a list
    // that is not empty already holds the one selected next.
    ASSERT_TRUE(waitUntil([&] { return !model->list().messages().empty(); }));
    select(pane, first.id);
    EXPECT_FALSE(pane.showsEmptyPane());
    auto* subject = qobject_cast<QLabel*>(pane.header()->row(QStringLiteral("subject")));
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->text(), QStringLiteral("Quarterly numbers"));
}

TEST_F(ReaderPaneTest, RecipientDetailsOpenFromTheToggleAndCloseOnTheNextMessage) {
    MailMessage first = message(1, "Team");
    first.to = {address("Bob", "bob@example.com"), address(std::nullopt, "carol@example.com")};
    first.cc = {address("Dan", "dan@example.com"), address(std::nullopt, "eve@example.com"),
                address("Fay", "fay@example.com")};
    MailMessage second = message(2, "Alone");
    ReaderPaneView& pane = open({first, second});
    select(pane, first.id);
    auto* summary = pane.header()->row(QStringLiteral("senderRow"))->findChild<QLabel*>(QStringLiteral("recipientSummary"));
    ASSERT_NE(summary, nullptr);
    // The summary names the To recipients only; the three Cc addresses appear nowhere until the
    // details are opened.
    EXPECT_EQ(summary->text(), QStringLiteral("收件人：Bob、carol@example.com"));
    click(button(pane.header(), "detailsToggle"));
    ASSERT_TRUE(waitUntil([&] { return pane.header()->row(QStringLiteral("addressDetails")) != nullptr; }));
    QStringList values;
    // The order of the labels matters: sender first, then To, then Cc, each with its addresses
    // joined into one string.
    for (QLabel* label : pane.header()->row(QStringLiteral("addressDetails"))->findChildren<QLabel*>(QStringLiteral("detailValue")))
        values << label->text();
    EXPECT_EQ(values, (QStringList{QStringLiteral("Alice Example <alice@example.com>"),
                                   QStringLiteral("Bob <bob@example.com>, carol@example.com <carol@example.com>"),
                                   QStringLiteral("Dan <dan@example.com>, eve@example.com <eve@example.com>, Fay <fay@example.com>")}));
    EXPECT_EQ(button(pane.header(), "detailsToggle")->text(), QStringLiteral("收起"));
    // The open details belong to the message they were opened on, so selecting another one closes
    // them without a click on the toggle.
    select(pane, second.id);
    EXPECT_EQ(pane.header()->row(QStringLiteral("addressDetails")), nullptr);
    // One To recipient and no Cc: no toggle.
    EXPECT_EQ(button(pane.header(), "detailsToggle"), nullptr);
}

TEST_F(ReaderPaneTest, SavingABlankNoteRemovesTheNote) {
    MailMessage first = message(1, "With a note");
    first.privateNote = "call back on Friday";
    ReaderPaneView& pane = open({first});
    select(pane, first.id);
    ASSERT_NE(pane.header()->row(QStringLiteral("noteCard")), nullptr);
    click(button(pane.header(), "noteEdit"));
    ASSERT_TRUE(waitUntil([&] { return pane.header()->noteEditor() != nullptr; }));
    QTextEdit* editor = pane.header()->noteEditor();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("call back on Friday"));
    editor->setFocus();
    // Selecting everything makes the first typed space replace the old note. The editor ends up
    // with three spaces, a line break and two spaces: text that is not empty but holds only
    // whitespace, which the save has to treat as no note.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("   "));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("  "));
    click(button(pane.header(), "noteSave"));
    // The detail is tested for presence first, so a moment without a loaded detail neither ends
    // the wait nor gets dereferenced.
    ASSERT_TRUE(waitUntil([&] { return model->reader().selectedMessageDetail() && !model->reader().selectedMessageDetail()->privateNote; }));
    // The header catches up with the model separately, hence a second wait. Both rows must be
    // gone: the editor has closed and no blank card has taken its place.
    ASSERT_TRUE(waitUntil([&] {
        return !pane.header()->row(QStringLiteral("noteCard")) && !pane.header()->row(QStringLiteral("noteEditor"));
    }));
    ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice().has_value(); }));
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("已清除邮件备注"));
    // Read back from the store, the note is an unset optional rather than a saved string of
    // spaces.
    EXPECT_FALSE(seed->fetchMessageDetail(first.id)->privateNote);
}

TEST_F(ReaderPaneTest, ClearingTheLabelLeavesTheSnoozeChip) {
    MailMessage first = message(1, "Triage");
    first.colorLabel = MailLabelColor::red;
    // 1,600,000,000 seconds is 13 September 2020 in UTC. The check below compares only the text up
    // to the month, so the day and hour of the local time zone do not affect it.
    first.snoozeUntil = Date::fromSecondsSince1970(1'600'000'000); // in the past: still shown
    ReaderPaneView& pane = open({first});
    select(pane, first.id);
    QWidget* chips = pane.header()->row(QStringLiteral("chips"));
    ASSERT_NE(chips, nullptr);
    auto* snoozeText = chips->findChild<QLabel*>(QStringLiteral("snoozeText"));
    ASSERT_NE(snoozeText, nullptr);
    EXPECT_TRUE(snoozeText->text().startsWith(QStringLiteral("稍后提醒：2020年9月")));
    click(button(chips, "clearLabel"));
    // The row itself has to survive while the label chip leaves it. It is looked up anew on each
    // poll because the header may replace its rows, which would leave the earlier pointer stale.
    ASSERT_TRUE(waitUntil([&] {
        QWidget* row = pane.header()->row(QStringLiteral("chips"));
        return row && !row->findChild<QWidget*>(QStringLiteral("labelChip"));
    }));
    EXPECT_NE(pane.header()->row(QStringLiteral("chips"))->findChild<QWidget*>(QStringLiteral("snoozeChip")), nullptr);
    // The store must agree with the header: the label is cleared and the snooze time next to it is
    // untouched.
    EXPECT_FALSE(seed->fetchMessageDetail(first.id)->colorLabel);
    EXPECT_TRUE(seed->fetchMessageDetail(first.id)->snoozeUntil);
}

TEST_F(ReaderPaneTest, TrackerBadgeNamesTheFirstThreeHostsInItsTooltip) {
    MailMessage first = message(1, "Newsletter");
    std::string html = "<p>News</p>";
    // The hosts are deliberately out of order. The tooltip sorts them and names the first three,
    // so a, b and c appear, while d and e count towards the 5 without being named.
    for (const char* host : {"e.example", "b.example", "d.example", "a.example", "c.example"})
        html += std::string("<img src=\"https://") + host + "/open.gif\" width=\"1\" height=\"1\">";
    first.htmlBody = html;
    ReaderPaneView& pane = open({first});
    select(pane, first.id);
    QWidget* badge = pane.header()->row(QStringLiteral("senderRow"))->findChild<QWidget*>(QStringLiteral("trackerBadge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->toolTip(), QStringLiteral("已拦截 5 个追踪像素（a.example, b.example, c.example）"));
    EXPECT_EQ(badge->findChild<QLabel*>(QStringLiteral("trackerText"))->text(), QStringLiteral("已防追踪 (5)"));
    // The badge stays, with the same count, when stripping is turned off; the change of language
    // shows that its text is rebuilt for a message already on display.
    model->preferences().setStripTrackingPixels(false);
    L10n::shared().setPreference(AppLanguage::en);
    ASSERT_TRUE(waitUntil([&] {
        QWidget* now = pane.header()->row(QStringLiteral("senderRow"))->findChild<QWidget*>(QStringLiteral("trackerBadge"));
        return now && now->findChild<QLabel*>(QStringLiteral("trackerText"))->text() == QStringLiteral("Trackers (5)");
    }));
    QWidget* now = pane.header()->row(QStringLiteral("senderRow"))->findChild<QWidget*>(QStringLiteral("trackerBadge"));
    EXPECT_EQ(now->toolTip(), QStringLiteral("Blocked 5 trackers (a.example, b.example, c.example)"));
    // A report with a count but no host names is passed straight to the static function, which
    // then uses a sentence without the bracketed host list.
    HTMLPrivacyReport hostless{.blockedCount = 2};
    EXPECT_EQ(MessageHeaderView::trackerTooltip(hostless, ResolvedLanguage::english),
              QStringLiteral("Stripped 2 hidden tracking pixels while keeping content images intact"));
}

TEST_F(ReaderPaneTest, UnsubscribeByMailtoComposesAndByWebOpensTheBrowser) {
    // Has to exist before the first confirmation, so that the web case is recorded instead of
    // reaching the real browser.
    BrowserRecorder browser;
    MailMessage byMail = message(1, "Digest");
    byMail.htmlBody = "<p>Weekly</p><a href=\"mailto:leave@news.example?subject=unsubscribe\">Unsubscribe</a>";
    MailMessage byWeb = message(2, "Offers");
    byWeb.htmlBody = "<p>Deals</p><a href=\"https://news.example/unsubscribe?id=42\">Unsubscribe here</a>";
    ReaderPaneView& pane = open({byMail, byWeb});
    // The expected composers and browsed URLs are running totals after each case, not what the
    // case adds. The web case therefore still expects the one composer opened by the mailto case,
    // and the order of the cases matters.
    struct Case {
        const MailMessage* message;
        const char* tooltip;
        const char* alertText;
        std::size_t composers;
        QStringList browsed;
    };
    const Case cases[] = {
        {&byMail, "检测到订阅退订入口：mailto:leave@news.example?subject=unsubscribe",
         "将打开退订邮件写信窗口（mailto:leave@news.example?subject=unsubscribe）。", 1, {}},
        {&byWeb, "检测到订阅退订入口：news.example", "将在默认浏览器中打开退订页面：news.example", 1,
         {QStringLiteral("https://news.example/unsubscribe?id=42")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message->subject);
        select(pane, c.message->id);
        QAbstractButton* badge = button(pane.header(), "unsubscribeBadge");
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->toolTip(), QString::fromUtf8(c.tooltip));
        click(badge);
        // The alert pointer is null while no alert is open, so it is checked before its
        // visibility.
        ASSERT_TRUE(waitUntil([&] { return pane.unsubscribeAlert() && pane.unsubscribeAlert()->isVisible(); }));
        EXPECT_EQ(pane.unsubscribeAlert()->informativeText(), QString::fromUtf8(c.alertText));
        click(pane.unsubscribeAlert()->findChild<QPushButton*>(QStringLiteral("confirmUnsubscribe")));
        // Waits until the alert is gone and the pending request is cleared. Otherwise the next
        // case could find this case's alert and confirm the wrong message.
        ASSERT_TRUE(waitUntil([&] { return !pane.unsubscribeAlert() && !pane.context().state().pendingUnsubscribe; }));
        EXPECT_EQ(desktop.openedComposers.size(), c.composers);
        EXPECT_EQ(browser.opened, c.browsed);
    }
    // The composer gets only the address of the mailto link; the "?subject=unsubscribe" part is
    // not carried into the recipient field.
    EXPECT_EQ(desktop.openedComposers.front().initialTo, QStringLiteral("leave@news.example"));
}

TEST_F(ReaderPaneTest, CancellingTheUnsubscribeAlertChangesNothing) {
    BrowserRecorder browser;
    MailMessage byWeb = message(1, "Offers");
    byWeb.htmlBody = "<a href=\"https://news.example/unsubscribe\">unsubscribe</a>";
    ReaderPaneView& pane = open({byWeb});
    select(pane, byWeb.id);
    click(button(pane.header(), "unsubscribeBadge"));
    ASSERT_TRUE(waitUntil([&] { return pane.unsubscribeAlert() && pane.unsubscribeAlert()->isVisible(); }));
    click(pane.unsubscribeAlert()->findChild<QPushButton*>(QStringLiteral("cancelUnsubscribe")));
    ASSERT_TRUE(waitUntil([&] { return !pane.unsubscribeAlert(); }));
    // Cancelling drops the pending request as well as the alert, so nothing is left that a later
    // confirmation could act on.
    EXPECT_FALSE(pane.context().state().pendingUnsubscribe);
    EXPECT_TRUE(browser.opened.isEmpty());
    // The badge remains, so the user can still unsubscribe after changing their mind.
    EXPECT_NE(button(pane.header(), "unsubscribeBadge"), nullptr);
}

TEST_F(ReaderPaneTest, AFailedReceiptKeepsItsBannerAndIgnoreRemovesIt) {
    MailMessage first = message(1, "Please confirm");
    first.readReceiptTo = "alice@example.com";
    MailMessage blank = message(2, "Blank request");
    blank.readReceiptTo = "";
    ReaderPaneView& pane = open({first, blank});
    select(pane, blank.id);
    EXPECT_EQ(pane.header()->row(QStringLiteral("receiptBanner")), nullptr);
    select(pane, first.id);
    QWidget* banner = pane.header()->row(QStringLiteral("receiptBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("receiptText"))->text(),
              QStringLiteral("发件人请求「已读回执」（alice@example.com）"));
    click(button(banner, "receiptSend"));
    // The send is expected to fail here, and the attempt may take a while, hence the long limit.
    // Testing isError keeps an ordinary notice from ending the wait.
    ASSERT_TRUE(waitUntil(
        [&] { return model->presentation().bannerNotice() && model->presentation().bannerNotice()->isError; },
        std::chrono::milliseconds(20000)));
    // Only the fixed start is compared, since the reason that follows depends on how the send
    // failed.
    EXPECT_TRUE(model->presentation().bannerNotice()->message.startsWith(QStringLiteral("发送已读回执失败：")));
    EXPECT_NE(pane.header()->row(QStringLiteral("receiptBanner")), nullptr);
    // A failed send must not mark the request as handled, or the banner would disappear and the
    // user could not try again.
    EXPECT_FALSE(seed->fetchMessageDetail(first.id)->readReceiptSent);
    click(button(pane.header()->row(QStringLiteral("receiptBanner")), "receiptIgnore"));
    ASSERT_TRUE(waitUntil([&] { return pane.header()->row(QStringLiteral("receiptBanner")) == nullptr; }));
    // Ignoring sets the same flag although no receipt went out, so readReceiptSent really means
    // that the request has been dealt with.
    EXPECT_TRUE(seed->fetchMessageDetail(first.id)->readReceiptSent);
}

TEST_F(ReaderPaneTest, SenderCardCountsStoredMailAndTogglesVIP) {
    // Both messages keep the default sender of message(), which is why the card counts two.
    MailMessage first = message(1, "One");
    MailMessage second = message(2, "Two");
    ReaderPaneView& pane = open({first, second});
    select(pane, first.id);
    QWidget* avatar = pane.header()->avatarButton();
    ASSERT_NE(avatar, nullptr);
    QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
    SenderCardPopup* card = pane.header()->senderCard();
    // The card can be visible before its count has arrived, so the wait asks for both.
    ASSERT_TRUE(waitUntil([&] { return card->isVisible() && card->countText() == QStringLiteral("本地共 2 封往来邮件"); }));
    EXPECT_EQ(card->button(QStringLiteral("vip"))->text(), QStringLiteral("设为 VIP 联系人"));
    click(card->button(QStringLiteral("vip")));
    // Toggling VIP updates the open card in place: the button offers the opposite action, and the
    // checks below want the card still visible with its badge.
    ASSERT_TRUE(waitUntil([&] { return card->button(QStringLiteral("vip"))->text() == QStringLiteral("取消 VIP"); }));
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(card->showsVIPBadge());
    ASSERT_TRUE(model->workspace().contact(QStringLiteral("alice@example.com")));
    EXPECT_TRUE(model->workspace().contact(QStringLiteral("alice@example.com"))->isVIP);
    // Composing, unlike the VIP toggle, closes the card. The composer receives the quoted name
    // with the address, a title naming the contact, and the fixture's account as the default to
    // send from.
    click(card->button(QStringLiteral("compose")));
    ASSERT_TRUE(waitUntil([&] { return !card->isVisible(); }));
    ASSERT_EQ(desktop.openedComposers.size(), 1u);
    EXPECT_EQ(desktop.openedComposers[0].initialTo, QStringLiteral("\"Alice Example\" <alice@example.com>"));
    EXPECT_EQ(desktop.openedComposers[0].title, QStringLiteral("写信给 Alice Example"));
    EXPECT_EQ(desktop.openedComposers[0].defaultAccountId, account.id);
}

TEST_F(ReaderPaneTest, ACountFinishingAfterAnotherMessageIsShownIsDropped) {
    MailMessage first = message(1, "One");
    MailMessage second = message(2, "Two");
    // A different sender, so that a count made for Alice would be wrong on this message's card.
    second.from = address("Zed", "zed@example.com");
    ReaderPaneView& pane = open({first, second});
    select(pane, first.id);
    QWidget* avatar = pane.header()->avatarButton();
    ASSERT_NE(avatar, nullptr);
    // The count runs on the worker pool and resumes on the event loop: the next message is shown
    // before it can come back.
    QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
    // Shown at once: opening it from the store would resume on the event loop, after the count.
    MailViewModelProbe::setSelectedMessageDetail(*model, second);
    // Makes the pane take up the new detail immediately, without a turn of the event loop in which
    // the count could be delivered first.
    pane.context().refreshNow();
    // There is no condition to wait for when something must not happen, so the loop simply runs
    // long enough for the late count to come back and be discarded.
    spinFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(pane.context().state().senderHistoryCount);
    EXPECT_FALSE(pane.context().state().showingSenderCard);
}

TEST_F(ReaderPaneTest, BodyFormsFollowTheMessage) {
    MailMessage html = message(1, "Styled");
    html.htmlBody = "<p>Hello <b>there</b></p>";
    MailMessage blankHTML = message(2, "Blank HTML");
    // HTML made only of whitespace counts as none, so the pane falls back to the text body.
    blankHTML.htmlBody = "  \n ";
    // The text has a reply followed by an attribution line and ">" lines; that second part is what
    // the pane folds away behind the expander.
    blankHTML.textBody = "Thanks!\n\nOn Monday Bob wrote:\n> first\n>\n> third";
    ReaderPaneView& pane = open({html, blankHTML});
    select(pane, html.id);
    EXPECT_EQ(pane.body()->form(), ReaderBodyArea::Form::html);
    ASSERT_NE(pane.body()->webView(), nullptr);
    // The context hands out the web view only while the HTML form is shown: the same pointer as
    // the body's here, and null once the plain text replaces it.
    EXPECT_EQ(pane.context().webView(), pane.body()->webView());
    select(pane, blankHTML.id);
    EXPECT_EQ(pane.body()->form(), ReaderBodyArea::Form::plainText);
    EXPECT_EQ(pane.context().webView(), nullptr);
    ASSERT_TRUE(pane.body()->quoteExpander()->isVisible());
    // Only the start of the label is compared; what follows the bracket is left open.
    EXPECT_TRUE(pane.body()->quoteExpander()->text().startsWith(QStringLiteral("展开历史引用（")));
    click(pane.body()->quoteExpander());
    ASSERT_TRUE(waitUntil([&] { return pane.body()->quotedHistoryLabel()->isVisible(); }));
    EXPECT_EQ(pane.body()->quoteExpander()->text(), QStringLiteral("收起历史引用"));
}

TEST_F(ReaderPaneTest, WhileALargeBodyIsAnalysedThePageShowsItsOpeningWithoutTrackers) {
    MailMessage small = message(1, "Small");
    small.htmlBody = "<p>the small message's body</p>";
    MailMessage large = message(2, "Large");
    std::string html = "<p>top of the large newsletter</p>"
                       "<img src=\"https://t.example/open.gif\" width=\"1\" height=\"1\">";
    // Pads the body to at least 6 MiB, about 95,000 paragraphs of 66 bytes, so that its analysis
    // lasts long enough to be observed. The tracker sits before the padding and the end marker
    // after it, which lets the checks tell an excerpt from the whole body.
    while (html.size() < 6 * 1024 * 1024)
        html += "<p>a paragraph of the large newsletter, 0123456789 abcdefghij</p>\n";
    html += "<p>end of the large newsletter</p>";
    large.htmlBody = html;
    ReaderPaneView& pane = open({small, large});
    select(pane, small.id);
    MailWebView* view = pane.body()->webView();
    ASSERT_NE(view, nullptr);
    // Turns the view's callback into a plain return value by running the event loop until the
    // answer comes. With no answer in time the result is an invalid QVariant, read as 0 or as
    // empty text.
    const auto evaluate = [&](const QString& script) {
        std::optional<QVariant> answer;
        view->evaluate(script, [&answer](const QVariant& value) { answer = value; });
        waitUntil([&] { return answer.has_value(); });
        return answer.value_or(QVariant());
    };
    // Counts the tracker images left in the document itself, so 0 means that the element was taken
    // out and not merely kept from loading.
    const auto trackers = [&] {
        const QString script = QStringLiteral("document.querySelectorAll('img[src*=\"t.example\"]').length");
        return evaluate(script).toInt();
    };
    const auto pageText = [&] {
        return evaluate(QStringLiteral("document.body ? document.body.textContent : ''")).toString();
    };
    ASSERT_TRUE(waitUntil([&] { return pageText().contains(QLatin1String("small message")); }));

    // The spies are attached only after the small message is on the page, so its own load is not
    // counted as one of the large message.
    QSignalSpy opening(view, &MailWebView::openingShown);
    QSignalSpy finished(view, &MailWebView::loadFinished);
    ASSERT_TRUE(finish([&] { return model->list().selectMessage(large.id, false); }));
    // The content is still analysed, and the page shows the top of the new body, its tracker out.
    const auto analysing = [&] {
        // The id is compared too, because an analysis left over from the small message would say
        // nothing about the large one.
        const ReaderAnalysis* a = pane.context().analysis();
        return a && a->message.id == large.id && a->isLoading;
    };
    // Stops at whichever signal comes first. The two checks that follow then tell which it was:
    // still analysing with no finished load means the opening came ahead of the full page.
    ASSERT_TRUE(
        waitUntil([&] { return opening.count() > 0 || finished.count() > 0; }, std::chrono::seconds(60)));
    EXPECT_TRUE(analysing()) << "the opening came only with the whole analysis";
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(pane.body()->form(), ReaderBodyArea::Form::html);
    const QString early = pageText();
    EXPECT_TRUE(early.contains(QLatin1String("top of the large newsletter")));
    // The previous mail must have left the page, and the missing end marker shows that only an
    // excerpt of the new one is there.
    EXPECT_FALSE(early.contains(QLatin1String("small message")));
    EXPECT_FALSE(early.contains(QLatin1String("end of the large newsletter")));
    EXPECT_EQ(trackers(), 0);

    // No load had finished by the check above, so the one awaited here is that of the complete
    // body, by which time the analysis is over.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(analysing());
    EXPECT_TRUE(pageText().contains(QLatin1String("end of the large newsletter")));
    EXPECT_EQ(trackers(), 0);
}

TEST_F(ReaderPaneTest, TheFindCommandOpensOnlyTheActiveWindowsFindBar) {
    MailMessage first = message(1, "Main");
    MailMessage other = message(2, "Standalone");
    ReaderPaneView& main = open({first, other});
    select(main, first.id);
    StandaloneReaderInputs inputs;
    // A standalone reader brings its own window id and message, so it shows that message whatever
    // is selected in the shared list.
    inputs.windowId = Uuid::random();
    inputs.message = other;
    inputs.onClose = [] {};
    // The second pane sits in its own window but works on the same model, so the find command
    // reaches both and each has to decide whether it is meant.
    ReaderPaneView* standalone =
        newWindow({800, 700}, [&](QWidget* host) { return new ReaderPaneView(readerAreasOf(*model), inputs, host); });
    ASSERT_TRUE(waitUntil([&] { return standalone->context().analysis() != nullptr; }));
    EXPECT_EQ(standalone->context().analysis()->message.id, other.id);

    // Running both ways round shows that the command follows the active window, not the main pane
    // or the one created last.
    for (ReaderPaneView* target : {standalone, &main}) {
        ReaderPaneView* bystander = target == standalone ? &main : standalone;
        // On the second pass the standalone's find bar is still open from the first; without this
        // reset the check at the end would fail for a stale reason.
        bystander->context().updateState([](ReaderViewState& s) { s.showingInEmailFind = false; });
        target->window()->activateWindow();
        // Activation is confirmed by the window system some time after the request, so the command
        // must wait for it or it could go to the previous window.
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == target->window(); }));
        model->navigation().triggerInEmailFind();
        ASSERT_TRUE(waitUntil([&] { return target->context().state().showingInEmailFind; }));
        EXPECT_FALSE(bystander->context().state().showingInEmailFind);
    }
}

} // namespace
} // namespace tessary::testing

#include "ReaderPaneTests.moc"
