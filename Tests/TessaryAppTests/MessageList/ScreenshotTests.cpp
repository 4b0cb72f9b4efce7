// The cards in every theme and density, light and dark, kept under build/screenshots/messagelist
// for a look by eye; and the batch bar, the empty state and a drag preview.
#include "MessageListTestSupport.h"

#include "ViewAreas.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/MessageList/BatchActionBar.h"

#include <QApplication>
#include <QVBoxLayout>

namespace tessary::testing {
namespace {

// Paints the message list over the demo workspace and saves the results as images; the assertions
// guard the setup, and no pixel is compared with a reference. The first test walks every vibe,
// density and scheme, while the other two build particular states by hand. Each state follows the
// same path: themed() sets the palettes and the vibe, the areas of the view model are changed,
// settle() is called, and the widget is saved. Saving before settle() could catch the state of the
// preceding shot.
class MessageListScreenshots : public MessageListTest {
protected:
    void themed(QWidget& widget, VisualVibe vibe, ColorScheme scheme) {
        QPalette palette = scheme == ColorScheme::dark ? ColorSchemeController::darkPalette()
                                                       : ColorSchemeController::lightPalette();
        // Must come before both setPalette calls below: each takes the palette as it is then, so a
        // later change to this local would reach neither the application nor the widget.
        palette.setColor(QPalette::Highlight, accentTint(vibe, scheme));
        QApplication::setPalette(palette);
        widget.setPalette(palette);
        model->preferences().setVisualVibe(vibe);
    }
    // Joins vibe, density and scheme, so no two combinations share a file: aurora, compact and
    // dark give "aurora-compact-dark".
    static QString name(VisualVibe vibe, ListDensity density, ColorScheme scheme, const char* extra = "") {
        // Indexed by the enum's integer value with no bounds check, so the order here must match
        // the enum's, and a new vibe needs its name at the same position.
        static const char* const names[] = {"swiss",     "aurora",      "warmPaper",   "cyberMono",
                                            "inkBamboo", "sakuraCream", "amberSunset", "oceanMidnight"};
        return QString::fromLatin1(names[int(vibe)]) + QLatin1Char('-') +
               (density == ListDensity::compact ? QStringLiteral("compact") : QStringLiteral("comfortable")) +
               (scheme == ColorScheme::dark ? QStringLiteral("-dark") : QStringLiteral("-light")) +
               QString::fromLatin1(extra);
    }
};

TEST_F(MessageListScreenshots, CardsInEveryThemeAndDensity) {
    MailViewModel& m = startDemo();
    showBody(400, 760);
    const std::vector<MessageRow> rows = m.list().orderedListMessages();
    // Indexes 1 and 2 are read below; a shorter list ends the test here instead of reading past
    // the vector.
    ASSERT_GE(rows.size(), 4u);
    // Selected once, ahead of the loops, so the shots show a selected card beside the hovered one.
    ASSERT_TRUE(finish([&] { return m.list().selectMessage(rows[1]->id, false); }));
    for (VisualVibe vibe : allCases<VisualVibe>()) {
        for (ListDensity density : allCases<ListDensity>()) {
            for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                themed(*body, vibe, scheme);
                m.preferences().setListDensity(density);
                // Avatars and pills in the compact screenshots, the marker column in the others.
                m.preferences().setShowListAvatars(density == ListDensity::compact);
                m.preferences().setShowListSmartHighlights(density == ListDensity::compact);
                m.preferences().setListPreviewLines(density == ListDensity::compact ? 1 : 2);
                // Density, avatars and preview lines can move the cards, so this comes before
                // pointOf() works out where the third card lies.
                settle();
                // The pointer over the third card shows the hover actions.
                QTest::mouseMove(viewport(), pointOf(rows[2]->id, CardArea::card));
                spinFor(std::chrono::milliseconds(200));
                saveScreenshot(*body, name(vibe, density, scheme));
            }
        }
    }
}

TEST_F(MessageListScreenshots, SearchSelectionModeBatchBarAndEmptyState) {
    MailViewModel& m = startDemo();
    L10n::shared().setPreference(AppLanguage::en);
    QWidget column;
    auto* stack = new QVBoxLayout(&column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The fixture's unique_ptr owns the body, and adding it to the layout also makes it a child of
    // the column. The end of the test has to undo this double ownership.
    body = std::make_unique<MessageListBody>(listAreas(m));
    auto* bar = new BatchActionBar(m.list(), m.actions());
    // With stretch 1 the body takes the spare height, and the bar stays at the bottom with the
    // height it asks for.
    stack->addWidget(body.get(), 1);
    stack->addWidget(bar);
    column.resize(400, 760);
    themed(column, VisualVibe::aurora, ColorScheme::light);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    const std::vector<MessageRow> rows = m.list().orderedListMessages();
    m.navigation().search(QStringLiteral("a"));
    settle();
    saveScreenshot(column, QStringLiteral("aurora-search-en"));
    // The rows were read before the search, so the query is cleared before their ids are used for
    // the selection.
    m.navigation().search(QString());
    m.list().startSelectionWith(rows[0]->id);
    m.list().startSelectionWith(rows[2]->id);
    settle();
    bar->refreshNow();
    saveScreenshot(column, QStringLiteral("aurora-selection-mode-en"));
    saveScreenshot(*bar, QStringLiteral("batch-bar-en"));

    themed(column, VisualVibe::oceanMidnight, ColorScheme::dark);
    settle();
    bar->refreshNow();
    saveScreenshot(column, QStringLiteral("ocean-selection-mode-dark-en"));
    // The body must be deleted while the column is alive: its destructor then takes it out of the
    // column's children. Left in place, it would be deleted by the column at the end of the scope
    // and again by the unique_ptr.
    stack->removeWidget(body.get());
    body.reset();
}

TEST_F(MessageListScreenshots, EmptyStatesAndDragPreview) {
    MailViewModel& m = startDemo();
    showBody(400, 500);
    themed(*body, VisualVibe::warmPaper, ColorScheme::light);
    // The demo workspace holds no reminders.
    ASSERT_TRUE(finish([&] { return m.navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::todoReminders)); }));
    // Proves that the shot shows the empty state and not a list that still has rows.
    ASSERT_TRUE(m.list().messages().empty());
    settle();
    saveScreenshot(*body, QStringLiteral("empty-todo"));
    ASSERT_TRUE(finish([&] { return m.navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox)); }));
    m.navigation().search(QStringLiteral("nothing"));
    ASSERT_TRUE(finish([&] { return m.list().reloadMessages(); }));
    ASSERT_TRUE(m.list().messages().empty());
    settle();
    saveScreenshot(*body, QStringLiteral("empty-search"));

    ASSERT_TRUE(finish([&] { return m.reloadAll(); }));
    // The query that matched nothing is cleared and the list reloaded, because the drag preview
    // needs a first row.
    m.navigation().search(QString());
    ASSERT_TRUE(finish([&] { return m.list().reloadMessages(); }));
    const std::vector<MessageRow> rows = m.list().orderedListMessages();
    MessageRowInputs one = makeMessageRowInputs(rowSourcesOf(m), rows.at(0));
    messageDragPreview(one, body->palette(), 2).save(QStringLiteral(TESSARY_BINARY_DIR "/screenshots/messagelist/drag-one.png"));
    // The same inputs are used again with only the badge count changed, so the two images differ
    // by the badge alone.
    one.dragBadgeCount = 3;
    messageDragPreview(one, body->palette(), 2).save(QStringLiteral(TESSARY_BINARY_DIR "/screenshots/messagelist/drag-three.png"));
}

} // namespace
} // namespace tessary::testing
