// Dragging cards with the real pointer (xdotool under Xvfb) onto a drop target of this window:
// one message, or every checked message from a checked row in selection mode.
#include "MessageListTestSupport.h"

#include "ViewAreas.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/MessageList/MessageDragPayload.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QProcess>
#include <QTimer>

namespace tessary::testing {
namespace {

// Takes message drops as a sidebar row does: at once, and only the payload of our own drags.
class DropTarget : public QWidget {
public:
    explicit DropTarget(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }
    std::vector<QString> payloads;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (droppedMessagePayload(*event))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (droppedMessagePayload(*event))
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        const std::optional<QString> payload = droppedMessagePayload(*event);
        if (!payload)
            return;
        event->acceptProposedAction();
        // The work is queued: the drop returns at once.
        QTimer::singleShot(0, this, [this, text = *payload] { payloads.push_back(text); });
    }
};

class MessageListDrag : public MessageListTest {
protected:
    void open() {
        window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        target = new DropTarget(window.get());
        target->setFixedWidth(200);
        row->addWidget(target);
        body = std::make_unique<MessageListBody>(listAreas(*model), window.get());
        row->addWidget(body.get());
        window->resize(600, 700);
        window->move(40, 40);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
    void TearDown() override {
        body.release(); // owned by the window
        window.reset();
        MessageListTest::TearDown();
    }
    // Presses on the card and moves with the real pointer onto the target, then releases there.
    void dragToTarget(const std::string& id) {
        const QPoint from = viewport()->mapToGlobal(pointOf(id, CardArea::card));
        const QPoint to = target->mapToGlobal(target->rect().center());
        QStringList script{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                           QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int step = 1; step <= 10; ++step) {
            const QPoint at = from + (to - from) * step / 10;
            script << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
                   << QString::number(at.x()) << QString::number(at.y());
        }
        script << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
        auto* xdotool = new QProcess(window.get());
        xdotool->start(QStringLiteral("xdotool"), script);
        ASSERT_TRUE(xdotool->waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return xdotool->state() == QProcess::NotRunning; }));
        EXPECT_EQ(xdotool->exitCode(), 0);
    }
    std::unique_ptr<QWidget> window;
    DropTarget* target = nullptr;
};

TEST_F(MessageListDrag, OneCardCarriesItsOwnId) {
    MailViewModel& m = startDemo();
    open();
    const std::string id = visible(1).id;
    dragToTarget(id);
    ASSERT_TRUE(waitUntil([&] { return !target->payloads.empty(); }));
    EXPECT_EQ(target->payloads.front(), QStringLiteral("tessary-msg:") + QString::fromStdString(id));
    EXPECT_TRUE(desktop.openedReaders.empty());
    EXPECT_FALSE(m.reader().selectedMessageId() == id && m.list().isSelectionMode()); // a drag is no click
}

TEST_F(MessageListDrag, ACheckedRowCarriesEveryCheckedId) {
    MailViewModel& m = startDemo();
    open();
    const std::vector<MessageRow> rows = m.list().orderedListMessages();
    for (const MessageRow& row : {rows[0], rows[2], rows[3]})
        m.list().startSelectionWith(row->id);
    settle();
    dragToTarget(rows[2]->id);
    ASSERT_TRUE(waitUntil([&] { return !target->payloads.empty(); }));
    const std::vector<std::string> ids = MessageActions::decodeDragPayload(target->payloads.front());
    EXPECT_EQ(std::unordered_set<std::string>(ids.begin(), ids.end()),
              (std::unordered_set<std::string>{rows[0]->id, rows[2]->id, rows[3]->id}));
    EXPECT_EQ(m.list().checkedMessageIds().size(), 3u); // the drag changed no check
}

} // namespace
} // namespace tessary::testing
