/*
 * Builds the parts that sheets have in common: a title bar, a close button, a divider and labels
 * that recolour themselves. The labels keep a colour function rather than a colour and run it
 * again on a palette change, since a QLabel holds its colour or pixmap as a finished value. The
 * bar puts its title first and a stretch after it, so what the caller adds to its row lands at the
 * far end.
 */
#include "Views/DesignSystem/SheetChrome.h"

#include "Localization/L10n.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>

#include <cmath>

namespace tessary {

PaletteLabel::PaletteLabel(const QString& text, const QFont& font, ColorFn color, QWidget* parent, bool selectable)
    : QLabel(parent), m_color(std::move(color)) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    if (selectable) {
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setCursor(Qt::IBeamCursor);
    }
    applyColor();
}

void PaletteLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // setPalette in applyColor raises this same event before it returns; m_applying stops that
    // from calling applyColor again.
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyColor();
}

void PaletteLabel::applyColor() {
    // Set on the label itself, the colour survives the parent's palette; it is worked out again
    // from the parent's palette whenever that changes.
    const QPalette source = parentWidget() ? parentWidget()->palette() : palette();
    const QColor color = m_color(source);
    QPalette pal = palette();
    // Leaves the palette alone when both roles already hold the colour, which spares a needless
    // round of change events.
    if (pal.color(QPalette::WindowText) == color && pal.color(QPalette::Text) == color)
        return;
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    m_applying = true;
    setPalette(pal);
    m_applying = false;
}

SymbolLabel::SymbolLabel(std::string symbol, int side, std::function<QColor(const QPalette&)> color, QWidget* parent)
    : QLabel(parent), m_symbol(std::move(symbol)), m_side(side), m_color(std::move(color)) {
    setFixedSize(side, side);
    draw();
}

void SymbolLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        draw();
}

// The colour is baked into the pixmap, so a new palette needs a new pixmap. The label never sets
// its own palette, so palette() here still follows the parent.
void SymbolLabel::draw() {
    setPixmap(SystemSymbol::icon(m_symbol, m_color(palette()), m_side).pixmap(m_side, m_side));
}

SheetTitleBar::SheetTitleBar(const std::string& symbol, qreal titleSize, QFont::Weight titleWeight, QMargins margins,
                             int spacing, QWidget* parent)
    : ShapeSurface(0, [](const QPalette& pal) { return VelinTheme::windowCanvas.resolve(pal); }, {}, parent) {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(margins);
    m_row->setSpacing(spacing);
    auto* title = new QWidget(this);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    // The symbol sits beside the title as a label's icon does.
    titleRow->setSpacing(6);
    const auto primary = [](const QPalette& pal) { return primaryColor(pal); };
    // The symbol's square is 1.15 times the title size, rounded to the nearest pixel: a size of 15
    // gives 17.25, so 17.
    titleRow->addWidget(new SymbolLabel(symbol, int(std::lround(titleSize * 1.15)), primary, title));
    m_title = new PaletteLabel(QString(), systemFont(titleSize, titleWeight), primary, title);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    titleRow->addWidget(m_title);
    m_row->addWidget(title);
    m_row->addStretch(1);
}

void SheetTitleBar::setTitle(const QString& title) {
    m_title->setText(title);
}

QString SheetTitleBar::title() const {
    return m_title->text();
}

// Starts from the plain bordered look and replaces just its font and padding; radius, fill and
// border stay shared with the other bordered buttons. A click ends the dialog with the Rejected
// result.
ShapeButton* makeSheetCloseButton(QDialog* sheet, QWidget* parent) {
    ShapeButton::Look look = ButtonLooks::bordered(false, true);
    look.font = systemFont(13);
    look.padding = QMarginsF(12, 4, 12, 4);
    auto* close = new ShapeButton(L10n::shared().t(QStringLiteral("关闭")), look, parent);
    close->setObjectName(QStringLiteral("sheetClose"));
    QObject::connect(close, &QAbstractButton::clicked, sheet, &QDialog::reject);
    return close;
}

QWidget* makeSheetDivider(QWidget* parent) {
    return makeHairline([](const QPalette& pal) { return VelinTheme::strongHairline.resolve(pal); }, parent);
}

// A dialog is a window of its own, and without this attribute a window doesn't inherit the palette
// of its parent widget.
void inheritWindowPalette(QDialog* sheet) {
    // The sheet takes the palette of its window now and whenever that window's palette changes.
    sheet->setAttribute(Qt::WA_WindowPropagation);
}

} // namespace tessary
