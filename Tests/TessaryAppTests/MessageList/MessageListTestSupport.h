// The list body over a started view model whose store holds the demo workspace, shown in a real
// window, and the pointer gestures the tests drive it with.
#pragma once

#include "Demo/DemoDataSeeder.h"
#include "Localization/L10n.h"
#include "StoredWorkspace.h"
#include "ViewAreas.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/MessageListModel.h"
#include "Views/MessageList/MessageCardList.h"
#include "Views/MessageList/MessageListBody.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <memory>

namespace tessary::testing {

inline void saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/messagelist");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

class MessageListTest : public StoredWorkspace {
protected:
    void SetUp() override {
        StoredWorkspace::SetUp();
        L10n::shared().setPreference(AppLanguage::zhHans);
    }
    void TearDown() override {
        body.reset();
        L10n::shared().setPreference(AppLanguage::zhHans);
        StoredWorkspace::TearDown();
    }

    // The demo workspace, loaded into the unified inbox.
    MailViewModel& startDemo() {
        DemoDataSeeder::seedDemoAccounts(*seed);
        MailViewModel& m = started();
        EXPECT_TRUE(waitUntil([&] { return !m.list().messages().empty(); }));
        return m;
    }
    MessageListBody& showBody(int width = 380, int height = 720) {
        body = std::make_unique<MessageListBody>(listAreas(*model));
        body->resize(width, height);
        body->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(body.get()));
        settle();
        return *body;
    }
    // Lets the coalesced refresh and the layout run.
    void settle() {
        spinFor(std::chrono::milliseconds(30));
        if (body)
            body->refreshNow();
        QCoreApplication::processEvents();
    }
    MessageCardList& list() { return *body->list(); }
    QWidget* viewport() { return body->list()->viewport(); }

    MailMessage visible(std::size_t index) { return model->list().orderedListMessages().at(index); }
    // The centre of a part of a message's card, in viewport coordinates.
    QPoint pointOf(const std::string& id, CardArea area) {
        const auto g = list().cardGeometry(id);
        EXPECT_TRUE(g.has_value());
        if (!g)
            return {};
        switch (area) {
        case CardArea::tickCircle:
            return g->tickCircle.center().toPoint();
        case CardArea::readMarker:
            return g->readMarker.center().toPoint();
        case CardArea::starControl:
            return g->starControl.center().toPoint();
        case CardArea::unreadDot:
            return g->unreadDot.center().toPoint();
        case CardArea::correspondenceChip:
            return g->chip.center().toPoint();
        default:
            // A point of the card's empty middle, right of the texts' start.
            return QPointF(g->secondRow.center().x(), g->card.bottom() - 3).toPoint();
        }
    }
    void click(const std::string& id, CardArea area = CardArea::card, Qt::KeyboardModifiers modifiers = {}) {
        const QPoint at = pointOf(id, area);
        QTest::mouseMove(viewport(), at);
        QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, at);
    }
    // The body over the started view model's list (showBody).
    std::unique_ptr<MessageListBody> body;
};

} // namespace tessary::testing
