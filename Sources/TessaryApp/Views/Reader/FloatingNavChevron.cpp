/*
 * Paints a round translucent button and turns its clicks into a step of the context's message
 * selection, minus one for previous and plus one for next. The context's refreshed signal drives
 * its state: refresh() reads the analysis, the focus mode and the list's limits, then sets
 * visibility and the enabled flag. Painting reads that flag and the hover flag through
 * symbolColor(), so a change of either needs a repaint, which the event handlers request.
 */
#include "Views/Reader/FloatingNavChevron.h"

#include "Localization/L10n.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "Views/DesignSystem/SpringPressButtonStyle.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderContext.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;

constexpr qreal kDiameter = 34;
constexpr qreal kSymbolSize = 13;
constexpr qreal kPressedScale = 0.9;
// The shadow: black at 8 %, spread over 6 points, moved 2 points down.
constexpr double kShadowOpacity = 0.08;
constexpr qreal kShadowRadius = 6;
constexpr qreal kShadowOffset = 2;
constexpr int kMargin = FloatingNavChevron::shadowMargin;

} // namespace

FloatingNavChevron::FloatingNavChevron(ReaderContext& context, Direction direction, QWidget* parent)
    : QAbstractButton(parent), m_context(context), m_direction(direction),
      m_systemName(direction == Direction::previous ? "chevron.left" : "chevron.right") {
    const QString help = L10n::shared().t(direction == Direction::previous ? u"上一封邮件 (⌘↑)"_s : u"下一封邮件 (⌘↓)"_s);
    setToolTip(help);
    setAccessibleName(help);
    setObjectName(direction == Direction::previous ? u"previousMessageChevron"_s : u"nextMessageChevron"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The size is fixed from the same constants the painting uses: 34 for the circle plus 6 on
    // both sides gives 46 by 46. Changing the margin moves the circle inside the widget, so
    // whoever places the button has to allow for it.
    setFixedSize(sizeHint());
    SpringPressButtonStyle::apply(this, kPressedScale);
    connect(this, &QAbstractButton::clicked, this,
            [this] { m_context.stepSelection(m_direction == Direction::previous ? -1 : 1); });
    hide();
    connect(&context, &ReaderContext::refreshed, this, &FloatingNavChevron::refresh);
    refresh();
}

QSize FloatingNavChevron::sizeHint() const {
    return QSize(int(kDiameter) + 2 * kMargin, int(kDiameter) + 2 * kMargin);
}

QColor FloatingNavChevron::symbolColor() const {
    // Disabled is tested first, so a pointer resting on a button with nowhere to step does not
    // brighten it.
    if (!isEnabled())
        return quaternaryLabel(palette());
    return m_hovered ? primaryColor(palette()) : secondaryLabel(palette());
}

void FloatingNavChevron::refresh() {
    setVisible(m_context.analysis() && !m_context.isStandaloneWindow() && m_context.navigation().isZenFocusMode());
    setEnabled(m_direction == Direction::previous ? m_context.list().canSelectPreviousMessage()
                                                  : m_context.list().canSelectNextMessage());
    update();
}

void FloatingNavChevron::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(QPointF(kMargin, kMargin), QSizeF(kDiameter, kDiameter));

    // Only around the circle: its material is translucent and would show the shadow through.
    const QPointF shadowCentre = circle.center() + QPointF(0, kShadowOffset);
    // The gradient's radius is 17 + 6 = 23. The shade stays even up to 17 / 23, about 0.74 of the
    // way, which is the circle's own radius, and fades to nothing over the remaining 6 points.
    const qreal outer = kDiameter / 2 + kShadowRadius;
    QRadialGradient shadow(shadowCentre, outer);
    const QColor shade(0, 0, 0, int(kShadowOpacity * 255));
    shadow.setColorAt(0, shade);
    shadow.setColorAt((kDiameter / 2) / outer, shade);
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    QPainterPath around;
    around.addRect(QRectF(rect()));
    QPainterPath inside;
    inside.addEllipse(circle);
    painter.save();
    painter.setClipPath(around.subtracted(inside));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(shadowCentre, outer, outer);
    painter.restore();

    painter.setPen(Qt::NoPen);
    painter.setBrush(materialFill(Material::regular, palette()));
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(VelinTheme::hairline.resolve(palette()), 1));
    // A pen one unit wide straddles its path, so the path is drawn half a unit inwards to keep the
    // whole line within the circle's edge.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));

    SystemSymbol::draw(painter, circle, m_systemName, kSymbolSize, symbolColor());
}

void FloatingNavChevron::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FloatingNavChevron::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FloatingNavChevron::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        update();
}

} // namespace tessary
