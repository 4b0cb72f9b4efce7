// The main window's overlays draw above an HTML mail body, although the body is the web engine's
// own surface: the command palette (Ctrl+K) and the shortcut guide (?) are whole on the display,
// with no pixel of the body over their cards, and the body is back once they are gone.
#include "MailBodyCoversTestSupport.h"

#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/CommandPalette/CommandPaletteOverlay.h"
#include "Views/DesignSystem/ShortcutGuideOverlay.h"

#include <functional>

namespace tessary::testing {
namespace {

using OverlaysAboveMailBody = MailBodyCoversTest;

// Pure body colour, not the body seen through a translucent surface drawn above it.
constexpr int bareBody = 110;

TEST_F(OverlaysAboveMailBody, ThePaletteAndTheGuideDrawAboveTheBody) {
    struct Case {
        const char* artifact;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool()> shown;
        std::function<QWidget*()> card;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"command-palette-over-html-mail", Qt::Key_K, Qt::ControlModifier,
         [&] {
             return model->presentation().showingCommandPalette() && window->commandPalette()->isVisible();
         },
         [&] { return window->commandPalette()->card(); },
         [&] { model->presentation().showCommandPalette(false); }},
        {"shortcut-guide-over-html-mail", Qt::Key_Question, Qt::ShiftModifier,
         [&] { return model->presentation().showingShortcutGuide() && window->shortcutGuide()->isVisible(); },
         [&] { return window->shortcutGuide()->card(); },
         [&] { model->presentation().showShortcutGuide(false); }},
    };
    showMarkerMail();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.artifact);
        window->setFocus();
        QTest::keyClick(window.get(), c.key, c.modifiers);
        ASSERT_TRUE(waitUntil(c.shown));
        const QImage shot = settledDisplay();
        keepArtifact(shot, QString::fromLatin1(c.artifact));

        const QRect card = onScreen(c.card());
        ASSERT_TRUE(card.intersects(onScreen(reader().body())));
        EXPECT_EQ(markerPixels(shot, card, bareBody), 0) << "the body draws over the card";

        // Closed, the body is whole again.
        c.close();
        ASSERT_TRUE(waitUntil([&] { return !c.card()->isVisible(); }));
        EXPECT_TRUE(waitUntil([&] { return markerPixels(grabDisplay(), card, bareBody) > 1000; }, 20s));
    }
}

} // namespace
} // namespace tessary::testing
