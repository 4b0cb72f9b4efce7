// While the privacy lock is on, no message content shows anywhere on the display: the mail body
// (the web engine's own surface, which draws over sibling widgets) is taken off the screen and
// the lock's cover is opaque, so the locked window looks the same whatever it was showing.
#include "MailBodyCoversTestSupport.h"

#include "LockIntents.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/Windows.h"
#include "Views/MainWindow/PrivacyLockOverlay.h"
#include "Views/StandaloneWindows/StandaloneMessageWindowView.h"

#include <QPointer>

namespace tessary::testing {
namespace {

using PrivacyLockCover = MailBodyCoversTest;

TEST_F(PrivacyLockCover, HidesTheMailBodyAndLooksTheSameAsALockOverAnEmptyReader) {
    // The lock over the empty reader: what a locked window shows when there is nothing to hide.
    ASSERT_TRUE(finish([&] { return model->list().selectMessage(std::nullopt, false); }));
    ASSERT_TRUE(waitUntil([&] { return reader().showsEmptyPane(); }));
    model->lock().lockNow();
    ASSERT_TRUE(waitUntil([&] { return window->lockOverlay()->isVisible(); }));
    const QImage overEmpty = settledDisplay();
    keepArtifact(overEmpty, QStringLiteral("privacy-lock-over-empty-reader"));
    unlocked(*model);

    showMarkerMail();
    keepArtifact(grabDisplay(), QStringLiteral("reader-with-marker-mail"));
    model->lock().lockNow();
    ASSERT_TRUE(waitUntil([&] { return window->lockOverlay()->isVisible(); }));
    const QImage overMail = settledDisplay();
    keepArtifact(overMail, QStringLiteral("privacy-lock-over-html-mail"));

    const QRect covered = onScreen(window->lockOverlay());
    EXPECT_EQ(markerPixels(overMail, covered, 8), 0) << "the body shows through or over the lock";
    // Neither the body nor the list (sender, subject, the code in the snippet) shows through.
    EXPECT_EQ(differingPixels(overEmpty, overMail, covered), 0);
    EXPECT_FALSE(reader().body()->webView()->webView()->isVisible());

    // Unlocked, the body is back on the display.
    unlocked(*model);
    EXPECT_TRUE(waitUntil([&] { return markerPixels(grabDisplay(), contentOnScreen()) > 20000; }, 20s));
}

TEST_F(PrivacyLockCover, AReaderWindowLeftOpenShowsNoBodyWhileLocked) {
    showMarkerMail();
    model->windows().openMessageInStandaloneWindow(*model->reader().selectedMessageDetail());
    ASSERT_EQ(windows.readers->windowIds().size(), 1u);
    const Uuid id = windows.readers->windowIds().front();
    StandaloneMessageWindowView* view = windows.readers->view(id);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->findChild<ReaderBodyArea*>()->form() == ReaderBodyArea::Form::html; }));
    MailWebView* body = view->findChild<ReaderBodyArea*>()->webView();
    ASSERT_TRUE(waitUntil([&] { return body->webView()->isVisible(); }));

    model->lock().lockNow();
    ASSERT_TRUE(waitUntil([&] { return !view->window()->isVisible(); }));
    const QImage locked = settledDisplay();
    keepArtifact(locked, QStringLiteral("privacy-lock-with-reader-window"));
    EXPECT_EQ(markerPixels(locked, locked.rect(), 8), 0);
    // A window shown while locked (minimised ones keep theirs for the desktop's previews) has no
    // body in it, only the opaque cover.
    EXPECT_FALSE(body->webView()->isVisibleTo(view));
    EXPECT_TRUE(view->lockCover()->isVisibleTo(view));

    unlocked(*model);
    ASSERT_TRUE(waitUntil([&] { return view->window()->isVisible() && body->webView()->isVisible(); }));
}

TEST_F(PrivacyLockCover, ASheetOverTheReaderLeavesTheScreenWhileLockedAndComesBack) {
    showMarkerMail();
    reader().context().updateState([](ReaderViewState& s) { s.showingTechnicalInfo = true; });
    ASSERT_TRUE(waitUntil([&] { return reader().technicalInfoSheet() && reader().technicalInfoSheet()->isVisible(); }));
    QPointer<QDialog> sheet = reader().technicalInfoSheet();

    model->lock().lockNow();
    ASSERT_TRUE(waitUntil([&] { return window->lockOverlay()->isVisible(); }));
    EXPECT_TRUE(sheet && !sheet->isVisible()) << "the message's headers stay on the display";
    // Nothing modal is left over the window: the lock's own button takes the click.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    unlocked(*model);
    ASSERT_TRUE(waitUntil([&] { return sheet && sheet->isVisible(); }));
    EXPECT_EQ(reader().technicalInfoSheet(), sheet.data());
}

} // namespace
} // namespace tessary::testing
