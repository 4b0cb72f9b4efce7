/*
 * Paints the small widgets the account sheet is put together from. Texts and symbols hold a colour
 * function and call it with the current palette on each paint, while a filled button hands its
 * whole painting to a callback. The badge combines a symbol and a text in one row and paints its
 * capsule behind them. Apart from these, one helper object turns the end of a dialog, by finishing
 * or by destruction, into a single kind of signal.
 */
#include "Views/AccountSheet/AccountSheetParts.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tessary {

BoxSettled::BoxSettled(QDialog* box) {
    // Both connections are queued, so `settled` comes after the box's own handlers have returned.
    // One box can cause two signals, first for finishing and later for its destruction, so a
    // waiter must be content with the first.
    connect(box, &QDialog::finished, this, &BoxSettled::settled, Qt::QueuedConnection);
    connect(box, &QObject::destroyed, this, &BoxSettled::settled, Qt::QueuedConnection);
}

namespace {

constexpr int kUnbounded = 100000;

} // namespace

SheetText::SheetText(QString text, QFont font, PaletteColor color, QWidget* parent, bool wraps)
    : QWidget(parent), m_text(std::move(text)), m_color(std::move(color)), m_wraps(wraps) {
    setFont(font);
    QSizePolicy policy(wraps ? QSizePolicy::Preferred : QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
}

void SheetText::setText(QString text) {
    if (m_text == text) return;
    m_text = std::move(text);
    // The size hints are computed from the text, so the layout has to ask for them again.
    updateGeometry();
    update();
}

void SheetText::setColor(PaletteColor color) {
    m_color = std::move(color);
    update();
}

QSize SheetText::sizeHint() const {
    const QFontMetrics metrics(font());
    // The spare pixel keeps paintEvent from eliding a text that got exactly its hinted width.
    if (!m_wraps) return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
    const QRect lines = metrics.boundingRect(QRect(0, 0, 360, kUnbounded), Qt::TextWordWrap, m_text);
    return {lines.width(), lines.height()};
}

QSize SheetText::minimumSizeHint() const {
    if (!m_wraps) return sizeHint();
    // A wrapping text may shrink to 40 pixels and one line here; the height it really needs at a
    // given width comes from heightForWidth().
    return {40, QFontMetrics(font()).height()};
}

int SheetText::heightForWidth(int width) const {
    return QFontMetrics(font()).boundingRect(QRect(0, 0, width, kUnbounded), Qt::TextWordWrap, m_text).height();
}

void SheetText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color(palette()));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | (m_wraps ? Qt::TextWordWrap : 0);
    const QString shown = m_wraps ? m_text : QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width());
    painter.drawText(rect(), flags, shown);
}

SheetSymbol::SheetSymbol(std::string name, qreal textSize, int side, PaletteColor color, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_textSize(textSize), m_color(std::move(color)) {
    setFixedSize(side, side);
}

void SheetSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SystemSymbol::draw(painter, rect(), m_name, m_textSize, m_color(palette()));
}

FilledButton::FilledButton(Paint paint, QWidget* parent) : QAbstractButton(parent), m_paint(std::move(paint)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void FilledButton::passClicksThrough() {
    // Covers descendants at any depth, but only those that exist now: call it after the button's
    // content is complete.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize FilledButton::sizeHint() const {
    if (layout()) return layout()->sizeHint();
    return QAbstractButton::sizeHint();
}

void FilledButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_paint(painter, *this);
}

CapsuleBadge::CapsuleBadge(QString text, std::string symbol, QColor color, QWidget* parent)
    : QWidget(parent), m_color(color) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 2, 7, 2);
    row->setSpacing(3);
    const PaletteColor fixed = [color](const QPalette&) { return color; };
    if (!symbol.empty()) row->addWidget(new SheetSymbol(std::move(symbol), 10.5, 13, fixed, this));
    row->addWidget(new SheetText(std::move(text), systemFont(10.5, QFont::DemiBold), fixed, this));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCapsule(painter, rect(), withOpacity(m_color, 0.12));
}

} // namespace tessary
