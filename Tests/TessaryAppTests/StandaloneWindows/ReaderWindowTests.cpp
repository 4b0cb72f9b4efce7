// Standalone reader windows over a stored inbox, with a real main window beside them.
#include "StandaloneWindowsTestSupport.h"

#include "LockIntents.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/Windows.h"
#include "Views/Reader/ReaderPaneView.h"

#include <QSignalSpy>

namespace tessary::testing {
namespace {

using ReaderWindows = StandaloneWindowsTest;

TEST_F(ReaderWindows, TheMessageAWindowShowsFrontsThatWindowAlsoAfterStepping) {
    seedInbox(3);
    showMainWindow();
    EXPECT_FALSE(readers().hasOpenWindows());
    const Uuid first = openReader(listed(0));
    EXPECT_TRUE(readers().hasOpenWindows());
    settle(first);
    EXPECT_EQ(readers().window(first)->objectName(), QString::fromStdString(first.string()));
    EXPECT_EQ(readers().window(first)->size(), QSize(1000, 780));
    EXPECT_EQ(readers().window(first)->minimumSize(), QSize(740, 560));
    EXPECT_EQ(readers().window(first)->windowTitle(), QStringLiteral("Message 3"));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == readers().window(first); }));

    activate(mainWindow.get());
    model->windows().openMessageInStandaloneWindow(listed(0));
    EXPECT_EQ(readers().windowIds().size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == readers().window(first); }));

    // Stepped to the second message, the window is the one that shows it.
    readers().view(first)->navigateAdjacent(1);
    settle(first);
    EXPECT_EQ(readers().displayedMessageId(first), listed(1).id);
    EXPECT_EQ(readers().window(first)->windowTitle(), QStringLiteral("Message 2"));
    activate(mainWindow.get());
    model->windows().openMessageInStandaloneWindow(listed(1));
    EXPECT_EQ(readers().windowIds().size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == readers().window(first); }));
    // The message it showed before gets a window of its own.
    const Uuid second = openReader(listed(0));
    EXPECT_NE(second, first);
    EXPECT_EQ(readers().windowIds().size(), 2u);

    // Closed by the user, a window is forgotten; its message opens a new one.
    readers().window(second)->close();
    EXPECT_EQ(readers().windowIds().size(), 1u);
    EXPECT_FALSE(readers().displayedMessageId(second));
    const Uuid third = openReader(listed(0));
    EXPECT_NE(third, second);
}

TEST_F(ReaderWindows, SuccessiveWindowsCascadeFromTheActiveWindowWithinTheScreen) {
    seedInbox(8);
    MainWindow& main = showMainWindow({150, 60});
    const QRect area = main.screen()->availableGeometry();
    ASSERT_GE(area.width(), 1060);
    ASSERT_GE(area.height(), 840);

    // Each window is placed on the window active at that moment: after the first opened, that is
    // the previous reader, so the offsets add up from window to window.
    std::vector<int> offsets;
    QWidget* placedOn = &main;
    for (int n = 0; n < 6; ++n) {
        const QRect anchor = placedOn->frameGeometry();
        offsets.push_back(readers().cascadeOffset());
        const Uuid id = openReader(listed(static_cast<std::size_t>(n)));
        QWidget* window = readers().window(id);
        const int expectedX = std::clamp(anchor.center().x() - 500 + offsets.back(), area.left() + 16,
                                         area.left() + area.width() - 1000 - 16);
        const int expectedY = std::clamp(anchor.center().y() - 390 + offsets.back(), area.top() + 16,
                                         area.top() + area.height() - 780 - 16);
        EXPECT_EQ(window->pos(), QPoint(expectedX, expectedY)) << "window " << n;
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
        placedOn = window;
    }
    EXPECT_EQ(offsets, (std::vector<int>{0, 28, 56, 84, 112, 0}));

    // Main windows reaching past the screen's edges: the window stays 16 points inside the area.
    struct Case {
        QPoint mainTopLeft;
        QPoint expected;
    };
    const std::vector<Case> cases{
        {area.topLeft() - QPoint(400, 300), area.topLeft() + QPoint(16, 16)},
        {QPoint(area.left() + area.width() - 300, area.top() + area.height() - 200),
         QPoint(area.left() + area.width() - 1000 - 16, area.top() + area.height() - 780 - 16)},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        activate(&main);
        main.move(cases[n].mainTopLeft);
        EXPECT_TRUE(waitUntil([&] { return main.frameGeometry().topLeft() == cases[n].mainTopLeft; }));
        const Uuid placed = openReader(listed(6 + n));
        EXPECT_EQ(readers().window(placed)->pos(), cases[n].expected) << "case " << n;
    }
}

TEST_F(ReaderWindows, WithoutAnActiveWindowTheWindowIsCentredAndTheOffsetStays) {
    seedInbox(2);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    const Uuid id = openReader(listed(0));
    QWidget* window = readers().window(id);
    // Centred by its size; the window manager's frame is added around that.
    const QRect area = window->screen()->availableGeometry();
    EXPECT_EQ(window->pos(), area.center() - QPoint(500, 390));
    EXPECT_EQ(readers().cascadeOffset(), 0);
}

TEST_F(ReaderWindows, ABlankSubjectIsTitledNoSubjectInTheCurrentLanguage) {
    struct Case {
        std::string subject;
        AppLanguage language;
        QString title;
    };
    const std::vector<Case> cases{
        {"   \n\t ", AppLanguage::zhHans, QStringLiteral("（无主题）")},
        {" ", AppLanguage::en, QStringLiteral("(No Subject)")},
        {"", AppLanguage::ja, QStringLiteral("（件名なし）")},
        {"  Quarterly report \n", AppLanguage::en, QStringLiteral("Quarterly report")},
    };
    for (const Case& c : cases) {
        L10n::shared().setPreference(c.language);
        EXPECT_EQ(MessageReaderWindowManager::windowTitle(QString::fromStdString(c.subject)), c.title);
    }
    // Blank as stored: the window's full load of the message keeps the title.
    seedInbox(1, [](MailMessage& m) { m.subject = "  "; });
    L10n::shared().setPreference(AppLanguage::en);
    model->windows().openMessageInStandaloneWindow(listed(0));
    ASSERT_EQ(readers().windowIds().size(), 1u);
    const Uuid id = readers().windowIds()[0];
    EXPECT_EQ(readers().window(id)->windowTitle(), QStringLiteral("(No Subject)"));
    settle(id);
    EXPECT_EQ(readers().window(id)->windowTitle(), QStringLiteral("(No Subject)"));
}

TEST_F(ReaderWindows, SteppingStopsAtTheListsEndsAndFollowsTheListOrder) {
    seedInbox(3);
    showMainWindow();
    const Uuid id = openReader(listed(0));
    settle(id);
    StandaloneMessageWindowView* view = readers().view(id);
    EXPECT_FALSE(view->presentation().canGoPrev);
    EXPECT_TRUE(view->presentation().canGoNext);
    view->navigateAdjacent(-1);
    EXPECT_EQ(view->currentMessage().id, listed(0).id);

    // The menu's step reaches the active reader window.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == readers().window(id); }));
    EXPECT_TRUE(readers().navigateKeyWindow(1));
    EXPECT_TRUE(readers().navigateKeyWindow(1));
    settle(id);
    EXPECT_EQ(view->currentMessage().id, listed(2).id);
    EXPECT_TRUE(view->presentation().canGoPrev);
    EXPECT_FALSE(view->presentation().canGoNext);
    view->navigateAdjacent(1);
    EXPECT_EQ(view->currentMessage().id, listed(2).id);
    EXPECT_EQ(readers().displayedMessageId(id), listed(2).id);

    // With the main window active, nothing is stepped.
    activate(mainWindow.get());
    EXPECT_FALSE(readers().navigateKeyWindow(-1));
    EXPECT_EQ(view->currentMessage().id, listed(2).id);
    EXPECT_FALSE(model->desktop().readerWindows->isKeyWindowStandalone());

    // A message that left the list disables both steps and stays shown: gone from the store, the
    // reload lists it no more.
    seed->deleteMessage(listed(2).id);
    ASSERT_TRUE(finish([&] { return model->list().reloadMessages(); }));
    EXPECT_FALSE(view->currentVisibleIndex());
    EXPECT_FALSE(view->presentation().canGoPrev);
    EXPECT_FALSE(view->presentation().canGoNext);
    view->navigateAdjacent(-1);
    EXPECT_EQ(view->currentMessage().subject, "Message 1");
}

TEST_F(ReaderWindows, AStepTakenWhileALoadRunsDiscardsThatLoad) {
    seedInbox(3);
    showMainWindow();
    const Uuid id = openReader(listed(0));
    StandaloneMessageWindowView* view = readers().view(id);
    QSignalSpy titles(readers().window(id), &QWidget::windowTitleChanged);
    // Stepped before the first message's loads have come back.
    view->navigateAdjacent(1);
    view->navigateAdjacent(1);
    view->navigateAdjacent(-1);
    settle(id);
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(view->currentMessage().id, listed(1).id);
    EXPECT_EQ(view->currentMessage().textBody, "Body of message 2");
    ASSERT_FALSE(view->threadMessages().empty());
    for (const MailMessage& related : view->threadMessages()) EXPECT_EQ(related.id, listed(1).id);
    // After the first step no result of an earlier message showed up.
    std::vector<QString> seen;
    for (const QList<QVariant>& change : titles) seen.push_back(change.at(0).toString());
    ASSERT_FALSE(seen.empty());
    const auto firstStep = std::find(seen.begin(), seen.end(), QStringLiteral("Message 2"));
    ASSERT_NE(firstStep, seen.end());
    for (auto later = firstStep; later != seen.end(); ++later) EXPECT_NE(*later, QStringLiteral("Message 3"));
    EXPECT_EQ(readers().window(id)->windowTitle(), QStringLiteral("Message 2"));
}

TEST_F(ReaderWindows, TheWindowFollowsReadStarAndLabelChangesMadeElsewhere) {
    seedInbox(2);
    showMainWindow();
    const Uuid id = openReader(listed(1));
    settle(id);
    StandaloneMessageWindowView* view = readers().view(id);
    const MailMessage shown = listed(1);

    // Through the list row.
    finish([&] { return model->actions().toggleStarred(shown); });
    EXPECT_TRUE(view->liveSyncedMessage().isStarred);
    EXPECT_TRUE(view->presentation().message.isStarred);
    finish([&] { return model->actions().toggleRead(listed(1)); });
    EXPECT_FALSE(view->liveSyncedMessage().isRead);

    // Through the main reader's copy, whose loaded body is taken when the window has none.
    MailMessage withoutBody = view->currentMessage();
    withoutBody.isBodyLoaded = false;
    withoutBody.textBody.reset();
    withoutBody.snoozeUntil = Date::fromSecondsSince1970(1'800'000'000);
    view->showMessage(withoutBody);
    // The main reader opens the message with a body stored since the window loaded it, and a
    // label set there.
    MailMessage stored = *seed->fetchMessageDetail(shown.id);
    stored.textBody = "Loaded by the main reader";
    seed->upsertMessage(stored);
    ASSERT_TRUE(finish([&] { return model->actions().setLabel(MailLabelColor::red, listed(1)); }));
    ASSERT_TRUE(finish([&] { return model->list().selectMessage(shown.id, false); }));
    EXPECT_EQ(view->liveSyncedMessage().textBody, "Loaded by the main reader");
    EXPECT_EQ(view->liveSyncedMessage().colorLabel, MailLabelColor::red);

    // Only a patch is left once the message is neither selected nor listed: a note and the snooze
    // taken off through the actions, then the message gone from the store and the list.
    ASSERT_TRUE(finish([&] { return model->actions().saveNote(QStringLiteral("call back"), listed(1)); }));
    ASSERT_TRUE(finish([&] { return model->actions().snoozeMessage(listed(1), std::nullopt); }));
    ASSERT_TRUE(finish([&] { return model->list().selectMessage(std::nullopt, false); }));
    seed->deleteMessage(shown.id);
    ASSERT_TRUE(finish([&] { return model->list().reloadMessages(); }));
    EXPECT_EQ(view->liveSyncedMessage().privateNote, std::optional<std::string>("call back"));
    EXPECT_FALSE(view->liveSyncedMessage().snoozeUntil);
}

TEST_F(ReaderWindows, TheLockHidesTheVisibleWindowsAndBringsBackExactlyThose) {
    seedInbox(4);
    showMainWindow();
    const Uuid shown = openReader(listed(0));
    const Uuid minimised = openReader(listed(1));
    const Uuid closedWhileLocked = openReader(listed(2));
    readers().window(minimised)->showMinimized();
    EXPECT_TRUE(waitUntil([&] { return readers().window(minimised)->isMinimized(); }));
    activate(mainWindow.get());

    model->lock().lockNow();
    EXPECT_FALSE(readers().window(shown)->isVisible());
    EXPECT_FALSE(readers().window(closedWhileLocked)->isVisible());
    EXPECT_TRUE(readers().window(minimised)->isMinimized());
    EXPECT_TRUE(readers().isHiddenForLock(shown));
    EXPECT_FALSE(readers().isHiddenForLock(minimised));
    // Hidden windows are still open ones (the menu's find and quick reply reach them).
    EXPECT_TRUE(readers().hasOpenWindows());
    // The minimised one, left alone, has its content covered should it be brought back.
    EXPECT_TRUE(waitUntil([&] {
        return readers().view(minimised)->lockCover()->isVisibleTo(readers().window(minimised));
    }));
    // Nothing opens while locked.
    model->windows().openMessageInStandaloneWindow(listed(3));
    EXPECT_EQ(readers().windowIds().size(), 3u);
    readers().close(closedWhileLocked);

    unlocked(*model);
    EXPECT_TRUE(readers().window(shown)->isVisible());
    EXPECT_TRUE(readers().window(minimised)->isMinimized());
    EXPECT_FALSE(readers().window(closedWhileLocked));
    EXPECT_FALSE(readers().isHiddenForLock(shown));
    // Brought back without taking the focus from the main window.
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(QApplication::activeWindow(), mainWindow.get());
    EXPECT_TRUE(readers().window(shown)->isVisible());
    EXPECT_FALSE(readers().view(shown)->lockCover()->isVisible());
    EXPECT_TRUE(waitUntil([&] {
        return !readers().view(minimised)->lockCover()->isVisibleTo(readers().window(minimised));
    }));
}

TEST_F(ReaderWindows, ScreenshotOfAReaderWindow) {
    seedInbox(2);
    showMainWindow();
    const Uuid id = openReader(listed(0));
    settle(id);
    // The reader takes the loaded message on its next refresh.
    EXPECT_TRUE(waitUntil([&] { return readers().view(id)->readerView()->context().analysis() != nullptr; }));
    spinFor(std::chrono::milliseconds(300));
    saveWindowScreenshot(*readers().window(id), QStringLiteral("reader-window"));
}

} // namespace
} // namespace tessary::testing
