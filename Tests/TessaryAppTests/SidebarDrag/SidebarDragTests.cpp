// Real drags under a window system: a drag started in this application onto sidebar rows, the
// row's look while the drag is over it, and the message it moves through the real view model.
#include "../Sidebar/SidebarFixture.h"
#include "ViewModels/AccountsArea.h"

#include <QDrag>
#include <QMimeData>
#include <QTimer>

namespace tessary::testing {
namespace {

// Drags `data` from `source` and lets go over the centre of `target`; `whileOver` runs while the
// pointer is over the target. The result of the drag.
Qt::DropAction dragOnto(QWidget* source, QMimeData* data, QWidget* target, const std::function<void()>& whileOver) {
    const QPoint local = target->rect().center();
    const QPoint global = target->mapToGlobal(local);
    // The release has to be queued before the drag starts, because exec below does not return
    // until the drag has ended; the callback runs inside it. The lambda captures by value, so it
    // holds its own copies of the points and of `whileOver`.
    QTimer::singleShot(100, target, [=] {
        for (int step = 0; step < 3; ++step) {
            // No button changes during a move, so the left button appears in the held state alone.
            // The loop processes pending events after each move, so the row's reaction is in place
            // before `whileOver` looks at it.
            QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(target, &move);
            QCoreApplication::processEvents();
        }
        whileOver();
        // This ends the drag, so the look under the pointer has to be read before it.
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(target, &release);
    });
    auto* drag = new QDrag(source);
    // The drag takes ownership of `data`; callers allocate it and must not delete it.
    drag->setMimeData(data);
    return drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

TEST(SidebarRowRealDrag, ADragOfThisApplicationLightsTheRowAndIsTaken) {
    QWidget window;
    window.resize(300, 120);
    auto* source = new QWidget(&window);
    source->setGeometry(0, 0, 300, 40);
    auto* row = new SidebarNavRow(&window);
    row->setGeometry(0, 60, 300, 30);
    row->setInputs({.title = QStringLiteral("Starred"), .icon = "star", .selectedIcon = "star.fill"});
    // Stays empty unless the handler runs, which tells "not called" apart from "called with empty
    // text".
    std::optional<QString> handed;
    row->setDropHandler([&](const QString& text) {
        handed = text;
        return true;
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    bool lit = false;
    auto* data = new QMimeData;
    // Two ids separated by a newline: the handler must receive the text unchanged, prefix and line
    // break included.
    data->setText(QStringLiteral("tessary-msg:m1\nm2"));
    const Qt::DropAction result = dragOnto(source, data, row, [&] { lit = row->isDropTargeted(); });
    EXPECT_TRUE(lit);
    EXPECT_NE(result, Qt::IgnoreAction);
    EXPECT_EQ(handed, std::optional<QString>(QStringLiteral("tessary-msg:m1\nm2")));
    EXPECT_FALSE(row->isDropTargeted());
}

TEST(SidebarRowRealDrag, ARowWithoutHandlerNeitherLightsNorTakes) {
    QWidget window;
    window.resize(300, 120);
    auto* source = new QWidget(&window);
    source->setGeometry(0, 0, 300, 40);
    auto* row = new SidebarNavRow(&window);
    row->setGeometry(0, 60, 300, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Starts as true so that the last check also fails if the callback never ran.
    bool lit = true;
    auto* data = new QMimeData;
    data->setText(QStringLiteral("tessary-msg:m1"));
    EXPECT_EQ(dragOnto(source, data, row, [&] { lit = row->isDropTargeted(); }), Qt::IgnoreAction);
    EXPECT_FALSE(lit);
}

using SidebarRealDrag = SidebarFixture;

TEST_F(SidebarRealDrag, MessagesDraggedOntoAFolderMoveThere) {
    open();
    expand();
    // Copied, since the message is expected to leave the list.
    const std::string movedId = model->list().messages().front()->id;
    auto* data = new QMimeData;
    data->setText(QStringLiteral("tessary-msg:") + QString::fromStdString(movedId));
    const Qt::DropAction result = dragOnto(sidebar.get(), data, folderRow(projects.id), [] {});
    EXPECT_NE(result, Qt::IgnoreAction);
    // The drop's result says just that the row took the payload; the move shows in the list later,
    // so the list is polled.
    ASSERT_TRUE(waitUntil([&] {
        return std::none_of(model->list().messages().begin(), model->list().messages().end(),
                            [&](const MailMessage& m) { return m.id == movedId; });
    }));
}

TEST_F(SidebarRealDrag, APayloadOfNoKnownMessageIsTakenAndChangesNothing) {
    open();
    auto* data = new QMimeData;
    data->setText(QStringLiteral("tessary-msg:no-such-message"));
    EXPECT_NE(dragOnto(sidebar.get(), data, mailboxRow(SidebarSelection::Kind::starred), [] {}), Qt::IgnoreAction);
    // There is no change to wait for, so a fixed pause gives a wrong one time to show before the
    // counts are compared.
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(model->accountsArea().totalStarred(), 0);
    EXPECT_EQ(model->list().messages().size(), 2u);
}

} // namespace
} // namespace tessary::testing
