/*
 * Paints the sidebar's small controls by hand, sized from a fixed frame or from measured text.
 * Setters store state and request a repaint; the paint handlers read that state back and resolve
 * colours from the current palette on each paint. Motion comes from a repeating timer for the
 * spinner and an animation, created on first use, for the turning symbol; both are children of
 * their widget. Where the size depends on text, a change must also tell the layout.
 */
#include "Views/Sidebar/SidebarControls.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace tessary {
namespace {

// 30 degrees every 50 ms makes 12 steps, so one full turn takes about 600 ms.
constexpr int kSpinnerStepMs = 50;
constexpr int kSpinnerStepDegrees = 30;
constexpr qreal kSpinnerPen = 1.6;
constexpr int kSpinnerArcDegrees = 270;
constexpr qreal kTitleSize = 11;
constexpr int kTitleInsetX = 10;

} // namespace

// ---- SidebarSpinner

SidebarSpinner::SidebarSpinner(QWidget* parent) : QWidget(parent), m_clock(new QTimer(this)) {
    setFixedSize(kSide, kSide);
    m_clock->setInterval(kSpinnerStepMs);
    connect(m_clock, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + kSpinnerStepDegrees) % 360;
        update();
    });
}

// drawArc counts in sixteenths of a degree, counter-clockwise, so the negated angle makes the gap
// travel clockwise. The inset of a whole pen width keeps the stroke, which reaches half a pen
// beyond its path, inside the widget.
void SidebarSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = kSpinnerPen;
    painter.setPen(QPen(secondaryLabel(palette()), kSpinnerPen, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, kSpinnerArcDegrees * 16);
}

// The clock runs only between show and hide, so a hidden spinner causes no timer wakeups. The
// angle is kept, and the next show resumes from it.
void SidebarSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_clock->start();
}

void SidebarSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_clock->stop();
}

// ---- SidebarSymbolButton

SidebarSymbolButton::SidebarSymbolButton(std::string symbol, qreal symbolSize, RowTint tint, QSize frame, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_symbolSize(symbolSize), m_tint(std::move(tint)),
      m_frame(frame) {
    setFixedSize(frame);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void SidebarSymbolButton::setRotation(qreal degrees, int durationMs) {
    // A turn still running would overwrite the new angle on its next tick, so it is stopped even
    // when the change is immediate.
    if (m_turn)
        m_turn->stop();
    if (durationMs <= 0) {
        m_rotation = degrees;
        update();
        return;
    }
    if (!m_turn) {
        m_turn = new QVariantAnimation(this);
        m_turn->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_rotation = value.toReal();
            update();
        });
    }
    m_turn->setDuration(durationMs);
    // Starting from the angle now on screen avoids a jump: a 0 to 90 turn interrupted at 40 goes
    // back from 40.
    m_turn->setStartValue(m_rotation);
    m_turn->setEndValue(degrees);
    m_turn->start();
}

void SidebarSymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Moving the origin to the centre and back makes the symbol turn in place instead of around
    // the top-left corner.
    painter.translate(centre);
    painter.rotate(m_rotation);
    painter.translate(-centre);
    SystemSymbol::draw(painter, QRectF(rect()), m_symbol, m_symbolSize, m_tint.resolve(palette()));
}

// ---- SidebarTextButton

SidebarTextButton::SidebarTextButton(QString text, QFont font, RowTint tint, QWidget* parent)
    : QAbstractButton(parent), m_font(std::move(font)), m_tint(std::move(tint)) {
    setText(std::move(text));
    setFocusPolicy(Qt::NoFocus);
}

void SidebarTextButton::setLabel(const QString& text) {
    if (text == this->text())
        return;
    setText(text);
    // setText repaints the button, but the size hint follows the text, so the layout has to be
    // told to ask again.
    updateGeometry();
}

QSize SidebarTextButton::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    // Rounded up so that fractional text widths are not clipped: 40.2 becomes 41.
    return {int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height()))};
}

void SidebarTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(m_font);
    QColor color = m_tint.resolve(palette());
    if (isDown())
        color = withOpacity(color, 0.6);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- SidebarSectionTitle

SidebarSectionTitle::SidebarSectionTitle(QWidget* parent, int bottomGap) : QWidget(parent), m_bottomGap(bottomGap) {
    setFont(systemFont(kTitleSize, QFont::DemiBold));
    // With a fixed vertical policy the hint's height, bottom gap included, is the height the
    // layout gives.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SidebarSectionTitle::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QSize SidebarSectionTitle::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 2 * kTitleInsetX,
            int(std::ceil(metrics.height())) + m_bottomGap};
}

void SidebarSectionTitle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(tertiaryLabel(palette()));
    // The gap is left out of the text's rectangle, so the title centres above it.
    painter.drawText(QRectF(kTitleInsetX, 0, width() - 2 * kTitleInsetX, height() - m_bottomGap),
                     Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace tessary
