/*
 * Draws a navigation row from one Inputs value that its creator replaces as a whole. setInputs
 * drops a value equal to the current one, and otherwise stores it and requests a repaint. The
 * getters combine the inputs with the look that SidebarRow derives from its hover and drop flags,
 * and paintEvent uses those same getters, so what they report matches what is drawn. Painting goes
 * from the outside in: background, icon, badge, then the title in the room left over.
 */
#include "Views/Sidebar/SidebarNavRow.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tessary {
namespace {

constexpr qreal kInsetX = 10;
constexpr qreal kInsetY = 6.5;
constexpr qreal kSpacing = 9;
constexpr qreal kRadius = 7.5;
constexpr qreal kIconSize = 13;
constexpr qreal kIconWidth = 18;
constexpr qreal kTitleSize = 13;
constexpr qreal kBadgeSize = 11;
constexpr qreal kEmphasizedBadgePadX = 6;
constexpr qreal kEmphasizedBadgePadY = 1.5;
constexpr qreal kPlainBadgePadX = 2;
constexpr double kRestingIconOpacity = 0.85;
constexpr double kRestingTitleOpacity = 0.86;
constexpr double kBadgeFillOpacity = 0.12;

QFont titleFont(bool semibold) { return systemFont(kTitleSize, semibold ? QFont::DemiBold : QFont::Normal); }
QFont badgeFont(bool emphasize) {
    return systemFont(kBadgeSize, emphasize ? QFont::DemiBold : QFont::Medium, FontDesign::rounded);
}

} // namespace

SidebarNavRow::SidebarNavRow(QWidget* parent) : SidebarRow(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Callers may pass the full inputs on every refresh, since equal ones cost neither a repaint nor
// an accessibility update.
void SidebarNavRow::setInputs(Inputs inputs) {
    if (inputs == m_inputs)
        return;
    m_inputs = std::move(inputs);
    // The title is painted by hand and not set as the button's text, so the accessible name has to
    // carry it.
    setAccessibleName(m_inputs.title);
    update();
}

std::string SidebarNavRow::shownIcon() const { return m_inputs.isSelected ? m_inputs.selectedIcon : m_inputs.icon; }

// A drop target shows the accent colour whatever the row's tint; selection shows the tint at full
// strength, and the other looks fade it.
QColor SidebarNavRow::iconColor() const {
    switch (look(m_inputs.isSelected)) {
    case Look::dropTargeted: return accentColor(palette());
    case Look::selected: return m_inputs.tint.resolve(palette());
    case Look::hovered:
    case Look::plain: return withOpacity(m_inputs.tint.resolve(palette()), kRestingIconOpacity);
    }
    return {};
}

QColor SidebarNavRow::backgroundColor() const { return fillColor(look(m_inputs.isSelected)); }

bool SidebarNavRow::titleIsSemibold() const { return isEmphasized(look(m_inputs.isSelected)); }

QString SidebarNavRow::badgeText() const {
    return m_inputs.badge >= 1 ? QString::number(m_inputs.badge) : QString();
}

// The semibold font is measured even for a resting row, so the height stays the same when the
// selection moves. A line height of 15.5 gives ceil(15.5 + 13) = 29.
QSize SidebarNavRow::sizeHint() const {
    const qreal line = QFontMetricsF(titleFont(true)).height();
    return {160, int(std::ceil(line + 2 * kInsetY))};
}

void SidebarNavRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look state = look(m_inputs.isSelected);
    paintBackground(painter, kRadius, state);

    const QRectF content = QRectF(rect()).adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    SystemSymbol::draw(painter, QRectF(content.left(), content.top(), kIconWidth, content.height()), shownIcon(),
                       kIconSize, iconColor());
    qreal trailing = content.right();

    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        const QFont font = badgeFont(m_inputs.emphasizeBadge);
        const QFontMetricsF metrics(font);
        const qreal padX = m_inputs.emphasizeBadge ? kEmphasizedBadgePadX : kPlainBadgePadX;
        const qreal padY = m_inputs.emphasizeBadge ? kEmphasizedBadgePadY : 0;
        // With text 14 wide, an emphasized badge takes 14 + 2 * 6 = 26 and a plain one 14 + 2 * 2
        // = 18. The plain badge uses this rectangle just for placement; no capsule is painted
        // behind it.
        const QSizeF size(metrics.horizontalAdvance(badge) + 2 * padX, metrics.height() + 2 * padY);
        const QRectF capsule(trailing - size.width(), content.center().y() - size.height() / 2, size.width(),
                             size.height());
        QColor textColor = secondaryLabel(palette());
        if (m_inputs.emphasizeBadge) {
            paintCapsule(painter, capsule, withOpacity(accentColor(palette()), kBadgeFillOpacity));
            textColor = accentColor(palette());
        }
        painter.setFont(font);
        painter.setPen(textColor);
        painter.drawText(capsule, Qt::AlignCenter, badge);
        // The title must end one spacing before the badge, padding included, so the limit comes
        // from the capsule's edge and not from the text.
        trailing = capsule.left() - kSpacing;
    }

    const bool semibold = titleIsSemibold();
    const QFont font = titleFont(semibold);
    const qreal titleLeft = content.left() + kIconWidth + kSpacing;
    const QRectF titleRect(titleLeft, content.top(), std::max<qreal>(0, trailing - titleLeft), content.height());
    painter.setFont(font);
    painter.setPen(primaryColor(palette(), semibold ? 1.0 : kRestingTitleOpacity));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(m_inputs.title, Qt::ElideRight, titleRect.width()));
}

} // namespace tessary
