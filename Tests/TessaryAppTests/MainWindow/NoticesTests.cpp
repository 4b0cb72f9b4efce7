// The bottom notice slot: the undo-send toast wins over the notice banner, the banner comes back
// when the send is over, and each capsule's buttons reach the view model.
#include "MainWindowTestSupport.h"

#include "MailViewModelProbe.h"
#include "Views/MainWindow/BottomNotices.h"

#include <QLabel>

namespace tessary::testing {
namespace {

// Builds a waiting send that differs only in its seconds. The identifier is the same on each call,
// so setting it again with a smaller number stands for the countdown of one send and not for a new
// send.
PendingScheduledSend pending(int seconds) {
    return PendingScheduledSend{fixedUuid(7), QStringLiteral("bob@example.org"), QStringLiteral("Work"), seconds};
}

// Walks the slot through empty, banner, toast, banner again and empty, using one window. Each
// stage depends on the state the one before it left in the view model.
TEST_F(MainWindowTest, ToastWinsOverTheBannerUntilTheSendIsOver) {
    MainWindow& w = open();
    BottomNoticeSlot* slot = w.noticeSlot();
    EXPECT_EQ(slot->shown(), nullptr);

    model->presentation().showBanner(QStringLiteral("已归档"), false, false);
    // Asserted rather than expected, because the checks below read the banner and make sense only
    // while the slot shows it.
    ASSERT_EQ(slot->shown(), slot->banner());
    EXPECT_TRUE(slot->banner()->isVisible());
    EXPECT_EQ(slot->banner()->messageLabel()->text(), QStringLiteral("已归档"));
    EXPECT_FALSE(slot->banner()->undoButton()->isVisible());

    // The banner notice is not cleared here. The toast merely takes its place, which is what lets
    // the banner return later without another showBanner call.
    MailViewModelProbe::setPendingSend(*model, pending(5));
    ASSERT_EQ(slot->shown(), slot->toast());
    EXPECT_FALSE(slot->banner()->isVisible());
    EXPECT_TRUE(slot->toast()->isVisible());
    EXPECT_EQ(slot->toast()->textLabel()->text(), QStringLiteral("正在通过「Work」发送给 bob@example.org（5s）…"));
    // One second less on the same send must rewrite the label of the toast already on display.
    MailViewModelProbe::setPendingSend(*model, pending(4));
    EXPECT_EQ(slot->toast()->textLabel()->text(), QStringLiteral("正在通过「Work」发送给 bob@example.org（4s）…"));

    // The banner still set shows again once the send has gone.
    MailViewModelProbe::setPendingSend(*model, std::nullopt);
    ASSERT_EQ(slot->shown(), slot->banner());
    EXPECT_TRUE(slot->banner()->isVisible());
    EXPECT_FALSE(slot->toast()->isVisible());

    // The capsule rests 18 points above the bottom edge, centred, once it has slid in.
    QWidget* host = slot->banner()->parentWidget();
    // The capsule moves in by animation, so its position is polled. QRect's bottom() is the last
    // row inside the rectangle, hence the + 1: in a host 700 high, bottom() has to reach 681,
    // since 682 = 700 - 18.
    EXPECT_TRUE(waitUntil([&] {
        return slot->banner()->capsuleGeometry().bottom() + 1 == host->height() - BottomNoticeSlot::kBottomDistance;
    }));
    // One point of slack absorbs the integer rounding in center() and in the halved width.
    EXPECT_NEAR(slot->banner()->capsuleGeometry().center().x(), host->width() / 2, 1);

    // Closing must clear the notice in the view model, not just hide the widget; otherwise the
    // slot would still have a banner to show.
    QTest::mouseClick(slot->banner()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(model->presentation().bannerNotice().has_value());
    EXPECT_EQ(slot->shown(), nullptr);
    EXPECT_FALSE(slot->banner()->isVisible());
}

// A banner whose text fits on one line of its widest capsule shows it on one line; only a longer
// text wraps, onto two lines at most.
TEST_F(MainWindowTest, ShortBannersStayOnOneLine) {
    MainWindow& w = open();
    BottomNoticeSlot* slot = w.noticeSlot();
    const QString shortTexts[] = {
        QStringLiteral("已归档"), QStringLiteral("Archived"), QStringLiteral("アーカイブしました"),
        QStringLiteral("已将 3 封邮件标为已读"), QStringLiteral("Marked 3 messages as read"),
        QStringLiteral("Private note saved"), QStringLiteral("Could not set the label: the network is down"),
        QStringLiteral("メールをアーカイブに移動しました"),
    };
    for (const QString& text : shortTexts) {
        // Each text replaces the one before it in the same banner, so a label height left over
        // from an earlier text would show up here too.
        model->presentation().showBanner(text, false, false);
        QLabel* label = slot->banner()->messageLabel();
        ASSERT_TRUE(waitUntil([&] { return label->text() == text; }));
        // Lets pending layout work run before the label is measured; the height could otherwise
        // still belong to the previous text.
        QCoreApplication::processEvents();
        // One and a half line spacings separate one line from two. With a spacing of 20 the limit
        // is 30: a single line of about 20 passes and two lines of about 40 do not.
        EXPECT_LT(label->height(), 1.5 * label->fontMetrics().lineSpacing()) << text.toStdString();
    }
    // The sentence has 62 characters with its trailing space, so three copies make 186, far more
    // than one line of the capsule holds.
    const QString longText = QString(QStringLiteral("A long banner text that cannot fit on one line of the capsule ")).repeated(3);
    model->presentation().showBanner(longText, true, false);
    QLabel* label = slot->banner()->messageLabel();
    QCoreApplication::processEvents();
    EXPECT_GT(label->height(), 1.5 * label->fontMetrics().lineSpacing());
    // Two spacings are the upper limit, with one point allowed for rounding, so a third line would
    // fail.
    EXPECT_LE(label->height(), 2 * label->fontMetrics().lineSpacing() + 1);
}

TEST_F(MainWindowTest, BannerShowsUndoOnlyForUndoableNotices) {
    MainWindow& w = open();
    BottomNoticeSlot* slot = w.noticeSlot();
    // The error with undo comes first, so the plain notice below also proves that the reused
    // banner drops both the error state and the button.
    model->presentation().showBanner(QStringLiteral("移动失败"), true, true);
    EXPECT_TRUE(slot->banner()->isError());
    EXPECT_TRUE(slot->banner()->undoButton()->isVisible());
    EXPECT_EQ(slot->banner()->undoButton()->text(), QStringLiteral("撤销 Ctrl+Z"));
    model->presentation().showBanner(QStringLiteral("已删除"), false, false);
    EXPECT_FALSE(slot->banner()->isError());
    EXPECT_FALSE(slot->banner()->undoButton()->isVisible());
}

// Checks the wording twice: first from the text function alone, with no window, and then in a
// toast that is already visible while the language changes.
TEST_F(MainWindowTest, ToastTextsFollowTheLanguage) {
    const PendingScheduledSend send = pending(9);
    struct Case {
        AppLanguage language;
        QString text;
    };
    // The order matters. The loop leaves the last language, Japanese, in force, and the window
    // checks below refer to these rows by index.
    const Case cases[] = {
        {AppLanguage::zhHans, QStringLiteral("正在通过「Work」发送给 bob@example.org（9s）…")},
        {AppLanguage::en, QStringLiteral("Sending to bob@example.org via Work (9s)…")},
        {AppLanguage::ja, QStringLiteral("「Work」から bob@example.org へ送信中（9秒）…")},
    };
    for (const Case& c : cases) {
        L10n::shared().setPreference(c.language);
        EXPECT_EQ(UndoSendToastView::text(send), c.text);
    }
    MainWindow& w = open();
    MailViewModelProbe::setPendingSend(*model, send);
    EXPECT_EQ(w.noticeSlot()->toast()->textLabel()->text(), cases[2].text);
    // The send is not set again after this, so the toast has to renew its text and its button on
    // the language change alone.
    L10n::shared().setPreference(AppLanguage::en);
    EXPECT_EQ(w.noticeSlot()->toast()->textLabel()->text(), cases[1].text);
    EXPECT_EQ(w.noticeSlot()->toast()->sendNowButton()->text(), QStringLiteral("Send Now"));
}

} // namespace
} // namespace tessary::testing
