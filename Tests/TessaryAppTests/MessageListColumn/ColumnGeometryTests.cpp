// The column at the main window's smallest size: the quick-filter row keeps every tab's title
// whole beside a count of three digits, and the pinned section header covers what scrolls under it
// on the screen itself.
#include "ListColumnTestSupport.h"

#include "ViewModels/MessageListModel.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/MessageCardList.h"
#include "Views/MessageList/QuickFilterRow.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>

#include <cmath>

namespace tessary::testing {
namespace {

class ColumnGeometry : public ListColumnTest {
protected:
    // 150 more messages in the first inbox, a few hours apart, so the unified inbox counts three
    // digits and spans several date sections.
    void seedBulk() {
        std::vector<MailMessage> rows;
        const double now = double(QDateTime::currentSecsSinceEpoch());
        for (int i = 0; i < 150; ++i) {
            MailMessage message = makeMessage(inboxes[0], std::uint32_t(5000 + i), "Bulk " + std::to_string(i),
                                              std::nullopt, now - i * 5 * 3600.0);
            message.isRead = i % 2 == 0;
            rows.push_back(message);
        }
        seed->upsertMessages(rows);
    }
    MessageListView& openAtMinimumSize() {
        MessageListView& column = open();
        window->resize(window->minimumSize());
        EXPECT_EQ(window->size(), QSize(1020, 660));
        settle();
        return column;
    }
};

// Every visible child of `parent` (but `overlay`) inside it, and no two of them overlapping.
void expectLaidOutSideBySide(QWidget* parent, const QWidget* overlay) {
    std::vector<QWidget*> children;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && child != overlay)
            children.push_back(child);
    for (std::size_t i = 0; i < children.size(); ++i) {
        EXPECT_TRUE(parent->rect().contains(children[i]->geometry())) << children[i]->metaObject()->className();
        for (std::size_t j = i + 1; j < children.size(); ++j)
            EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry()))
                << children[i]->metaObject()->className() << " and " << children[j]->metaObject()->className();
    }
}

TEST_F(ColumnGeometry, EveryQuickFilterTabKeepsItsTitleBesideAThreeDigitCount) {
    seedBulk();
    MessageListView& column = openAtMinimumSize();
    QuickFilterRow* row = column.quickFilterRow();
    // The selected weight is the wider one; every tab is sized for it.
    const QFontMetricsF bold(systemFont(12, QFont::DemiBold));
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ja, AppLanguage::zhHans}) {
        SCOPED_TRACE(int(language));
        L10n::shared().setPreference(language);
        spinFor(std::chrono::milliseconds(300));
        ASSERT_EQ(row->countLabel()->text(), QStringLiteral("162"));
        ASSERT_TRUE(row->markAllReadButton()->isVisible());
        for (MessageQuickFilter filter : allCases<MessageQuickFilter>()) {
            QuickFilterTab* tab = row->tab(filter);
            EXPECT_GE(tab->width(), int(std::ceil(bold.horizontalAdvance(tab->text())))) << tab->text().toStdString();
        }
        QLabel* count = row->countLabel();
        EXPECT_GE(count->width(), int(std::ceil(QFontMetricsF(count->font()).horizontalAdvance(count->text()))));
        expectLaidOutSideBySide(row, row->underline()); // the underline lies on the selected tab
    }
}

// Read back from the X server, as the user sees it: after the list scrolled, the header's pixels are
// the header's own, as if it lay over an empty list; no trace of the row under it shows through.
TEST_F(ColumnGeometry, ThePinnedSectionHeaderHidesTheRowScrolledUnderItOnScreen) {
    seedBulk();
    MessageListView& column = openAtMinimumSize();
    MessageCardList& cards = *column.body()->list();
    const MessageListModel& rows = *column.body()->model();
    QScrollBar* bar = cards.verticalScrollBar();
    bar->setValue(150);
    spinFor(std::chrono::milliseconds(200));
    bar->setValue(40); // the first message under the header
    spinFor(std::chrono::milliseconds(200));
    PinnedSectionHeader* header = cards.pinnedHeader();
    ASSERT_TRUE(header->isVisible());
    ASSERT_EQ(rows.item(cards.indexAt(QPoint(cards.viewport()->width() / 2, header->height() / 2)).row()).kind,
              MessageListItem::Kind::message);

    const QRect area(header->mapTo(window.get(), QPoint(0, 0)), header->size());
    const QImage shown = window->screen()
                             ->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    QImage alone(header->size(), QImage::Format_RGB32);
    alone.fill(listFill(model->preferences().visualVibe(), colorScheme(header->palette())));
    header->render(&alone);
    ASSERT_EQ(shown.size(), alone.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor a = shown.pixelColor(x, y);
            const QColor b = alone.pixelColor(x, y);
            const int difference =
                std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            differing += difference > 3 ? 1 : 0;
        }
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/messagelist");
    QDir().mkpath(folder);
    shown.save(folder + QStringLiteral("/pinned-header-on-screen.png"));
    EXPECT_EQ(differing, 0) << "the row under the header shows through it";
}

} // namespace
} // namespace tessary::testing
