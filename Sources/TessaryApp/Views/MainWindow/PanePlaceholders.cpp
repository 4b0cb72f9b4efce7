/*
 * Paints a flat surface for one pane role, picking the fill from the current theme and colour
 * scheme at paint time.
 */
#include "Views/MainWindow/PanePlaceholders.h"

#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>

namespace tessary {

// The fill is not cached, so a repaint is enough to follow an appearance change. The preferences
// are kept by reference and must outlive the widget, while the navigation is used only here, to
// give the list role focus.
PanePlaceholder::PanePlaceholder(Role role, const PreferencesArea& preferences, Navigation& navigation, QWidget* parent)
    : QWidget(parent), m_role(role), m_preferences(preferences) {
    connect(&preferences, &PreferencesArea::appearanceChanged, this, qOverload<>(&QWidget::update));
    if (role == Role::list) {
        setFocusPolicy(Qt::StrongFocus);
        connect(&navigation, &Navigation::focusSearchTriggered, this, [this] { setFocus(Qt::OtherFocusReason); });
    }
}

void PanePlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const VisualVibe vibe = m_preferences.visualVibe();
    const ColorScheme scheme = colorScheme(palette());
    QColor fill;
    switch (m_role) {
    case Role::sidebar: fill = sidebarFill(vibe, scheme); break;
    case Role::list: fill = listFill(vibe, scheme); break;
    case Role::reader: fill = paperFill(vibe, scheme); break;
    case Role::canvas: fill = VelinTheme::windowCanvas.resolve(palette()); break;
    }
    painter.fillRect(rect(), fill);
}

} // namespace tessary
