/*
 * Provides the painted surface, the button and the label, scroll area and column helpers that
 * panes and sheets are put together from. Colours are mostly passed as functions of a palette and
 * called inside paintEvent, so a changed palette takes effect at the next repaint without storing
 * new colours. A button is described wholly by its Look: sizeHint measures it and paintEvent draws
 * it from the same fields, so the two must use the same arithmetic.
 */
#include "Views/DesignSystem/ShapeControls.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SpringPressButtonStyle.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace tessary {

// ---- ShapeSurface

ShapeSurface::ShapeSurface(qreal radius, ColorFn fill, ColorFn border, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_fill(std::move(fill)), m_border(std::move(border)) {}

// An empty colour function counts as transparent, so callers can leave out a fill or border.
QColor ShapeSurface::fillColor() const {
    return m_fill ? m_fill(palette()) : QColor(Qt::transparent);
}

void ShapeSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor border = m_border ? m_border(palette()) : QColor(Qt::transparent);
    if (m_radius < 0)
        paintCapsule(painter, QRectF(rect()), fillColor(), border);
    else
        paintRoundedRect(painter, QRectF(rect()), m_radius, fillColor(), border);
}

// ---- ShapeButton

ShapeButton::ShapeButton(QString text, Look look, QWidget* parent) : QAbstractButton(parent), m_look(std::move(look)) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key only; a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SpringPressButtonStyle::apply(this, 0.96);
}

// Font, symbol, padding and fixed size all feed sizeHint, so the layout has to ask again as well
// as the button repaint.
void ShapeButton::setLook(Look look) {
    m_look = std::move(look);
    updateGeometry();
    update();
}

QSize ShapeButton::sizeHint() const {
    // QSize counts as empty when either side is zero or less, so a fixed size works only with both
    // sides set.
    if (!m_look.fixedSize.isEmpty())
        return m_look.fixedSize;
    const QFontMetricsF metrics(m_look.font);
    qreal width = m_look.padding.left() + m_look.padding.right();
    qreal height = 0;
    if (!m_look.symbol.empty()) {
        // The symbol gets a slot of 1.25 times its size, rounded up: 11 gives 13.75, so 14.
        // paintEvent repeats this formula; changing one alone would put the content off its
        // measured width.
        width += std::ceil(m_look.symbolSize * 1.25);
        height = m_look.symbolSize * 1.25;
    }
    if (!text().isEmpty()) {
        width += metrics.horizontalAdvance(text()) + (m_look.symbol.empty() ? 0 : m_look.spacing);
        height = std::max(height, metrics.height());
    }
    // Rounding up keeps fractional text from losing its edge. Text 30.2 wide and 14.5 high with
    // padding 9, 4, 9, 4 gives 48.2 by 22.5, so 49 by 23.
    return QSizeF(std::ceil(width), std::ceil(height + m_look.padding.top() + m_look.padding.bottom())).toSize();
}

void ShapeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    QRectF box(rect());
    if (m_look.fill || m_look.border) {
        QColor fill = m_look.fill ? m_look.fill(pal) : QColor(Qt::transparent);
        if (m_hovered && m_look.hoverBrightens)
            fill = mix(fill, primaryColor(pal), 0.06);
        const QColor border = m_look.border ? m_look.border(pal) : QColor(Qt::transparent);
        if (m_look.circle) {
            // The shorter side sets the diameter, so a 40 by 30 box holds a circle 30 wide
            // starting at x 5 rather than an ellipse.
            const qreal side = std::min(box.width(), box.height());
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side));
        } else if (m_look.radius < 0) {
            paintCapsule(painter, box, fill, border);
        } else {
            paintRoundedRect(painter, box, m_look.radius, fill, border);
        }
    }
    // Being disabled wins over hovering. Hover changes the text colour only when there is no fill;
    // with a fill, the shape itself was tinted above.
    QColor color = m_look.color ? m_look.color(pal) : primaryColor(pal);
    if (!isEnabled())
        color = withOpacity(color, 0.45);
    else if (m_hovered && !m_look.fill && m_look.hoverBrightens)
        color = primaryColor(pal);
    const QRectF content = box.marginsRemoved(m_look.padding);
    const QFontMetricsF metrics(m_look.font);
    const qreal symbolWidth = m_look.symbol.empty() ? 0 : std::ceil(m_look.symbolSize * 1.25);
    const qreal textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const qreal gap = symbolWidth > 0 && textWidth > 0 ? m_look.spacing : 0;
    // Symbol, gap and text are centred as one group. In content 100 wide from 0, a 14 symbol, a
    // gap of 4 and 40 of text make 58, so the symbol starts at 21 and the text at 39.
    qreal x = content.center().x() - (symbolWidth + gap + textWidth) / 2;
    if (symbolWidth > 0) {
        SystemSymbol::draw(painter, QRectF(x, content.top(), symbolWidth, content.height()), m_look.symbol,
                           m_look.symbolSize, color);
        x += symbolWidth + gap;
    }
    if (textWidth > 0) {
        painter.setFont(m_look.font);
        painter.setPen(color);
        // The extra unit of width leaves room for rounding, so the last glyph isn't clipped.
        painter.drawText(QRectF(x, content.top(), textWidth + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }
}

void ShapeButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ShapeButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

namespace ButtonLooks {

// With fill and border left empty, paintEvent skips the shape, and hovering leaves the colour as
// given.
ShapeButton::Look plainText(std::function<QColor(const QPalette&)> color, QFont font) {
    return {.font = std::move(font), .color = std::move(color), .hoverBrightens = false};
}

ShapeButton::Look bordered(bool prominent, bool small, std::string symbol) {
    ShapeButton::Look look;
    look.symbol = std::move(symbol);
    look.font = systemFont(small ? 12 : 10.5, prominent ? QFont::DemiBold : QFont::Medium);
    look.symbolSize = small ? 12 : 10.5;
    look.radius = small ? 6 : 5;
    look.padding = small ? QMarginsF(9, 4, 9, 4) : QMarginsF(7, 2, 7, 2);
    look.hoverBrightens = true;
    // The prominent look sets no border function, which paintEvent treats as a transparent border.
    if (prominent) {
        look.color = [](const QPalette&) { return QColor(Qt::white); };
        look.fill = [](const QPalette& pal) { return accentColor(pal); };
    } else {
        look.color = [](const QPalette& pal) { return primaryColor(pal, 0.85); };
        look.fill = [](const QPalette& pal) { return VelinTheme::elevatedSurface.resolve(pal); };
        look.border = [](const QPalette& pal) { return VelinTheme::strongHairline.resolve(pal); };
    }
    return look;
}

} // namespace ButtonLooks

QLabel* makePlainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool selectable) {
    auto* label = new QLabel(parent);
    // Set before the text, so that markup in it is shown literally; a QLabel otherwise guesses
    // whether its text is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    label->setPalette(pal);
    if (selectable) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setCursor(Qt::IBeamCursor);
    }
    return label;
}

// Call this after the scroll area has its widget: QScrollArea::setWidget turns on the widget's
// background filling, which is switched off here, and without a widget that step is skipped.
void makeScrollAreaTransparent(QScrollArea* scroll) {
    scroll->setFrameShape(QFrame::NoFrame);
    QPalette pal = scroll->palette();
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(pal);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget* content = scroll->widget())
        content->setAutoFillBackground(false);
}

QWidget* makeHairline(std::function<QColor(const QPalette&)> color, QWidget* parent) {
    // Radius 0 gives square corners, and the empty border function leaves just the fill to show as
    // the line.
    auto* line = new ShapeSurface(0, std::move(color), {}, parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

// The content becomes a child of the row. It alone has a stretch factor, so it takes the width
// first and the two side stretches share what is left beyond its maximum. With no margins and a
// maximum of 720, a 1000-wide row leaves 140 on each side, while a 600-wide row gives all 600 to
// the content.
QWidget* centeredColumnRow(QWidget* content, int maxWidth, QMargins margins, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    content->setParent(row);
    content->setMaximumWidth(maxWidth);
    content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
    layout->addStretch(0);
    layout->addWidget(content, 1);
    layout->addStretch(0);
    return row;
}

} // namespace tessary
