// The pages' card surface and small buttons.
#include "Views/Workspace/MaterialCard.h"

#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

namespace tessary {

namespace {

constexpr int kIconSide = 14;
constexpr qreal kButtonRadius = 6;

} // namespace

// The layout's own margins are overwritten by `padding`, and setLayout makes the card its owner,
// so pass a layout that isn't installed on another widget.
MaterialCard::MaterialCard(QBoxLayout* layout, qreal cornerRadius, int padding, QWidget* parent)
    : QWidget(parent), m_cornerRadius(cornerRadius) {
    layout->setContentsMargins(padding, padding, padding, padding);
    setLayout(layout);
}

// Fill and hairline are resolved from the current palette on every paint, so the card keeps no
// colours that could go stale when the scheme changes.
void MaterialCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedRect(painter, rect(), m_cornerRadius, materialFill(Material::regular, palette()),
                     VelinTheme::hairline.resolve(palette()), 1);
}

// The scroll area stretches `frame` to the viewport width, while `content` stops at `maxWidth` and
// the row splits the rest evenly: with a maximum of 600 in a 1000-wide viewport, 200 stays free on
// each side. Callers add their widgets to `column`, which is overwritten here.
QScrollArea* centredScrollColumn(int maxWidth, QMargins padding, int spacing, QVBoxLayout*& column,
                                 QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below takes ownership of it.
    auto* frame = new QWidget;
    auto* centring = new QHBoxLayout(frame);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(frame);
    content->setMaximumWidth(maxWidth);
    column = new QVBoxLayout(content);
    column->setContentsMargins(padding);
    column->setSpacing(spacing);
    centring->addWidget(content, 1);
    scroll->setWidget(frame);
    frame->setAutoFillBackground(false); // setWidget fills it; the backdrop shows through
    return scroll;
}

// The scheme comes from `colors`, not from the backdrop's own palette, so call this again after a
// palette change.
QColor tintBackdrop(AmbientAuraBackdrop& backdrop, VisualVibe vibe, const QPalette& colors) {
    const QColor accent = accentTint(vibe, colorScheme(colors));
    backdrop.setVibe(vibe);
    backdrop.setAuraColor(accent);
    return accent;
}

// Plain text format keeps Qt from detecting markup, so a text with tags in it is shown literally.
QLabel* plainLabel(const QFont& font, QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// Both roles are set because widgets differ in which one they draw text with. They then stay fixed
// on this widget, so a scheme change needs another call.
void setTextColor(QWidget* label, const QColor& color) {
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::Text, color);
    label->setPalette(colors);
}

// Icon and style sheet hold colours computed now, so the page must call this again when its
// palette changes.
void styleSmallButton(QPushButton* button, const char* icon, bool prominent, qreal fontSize, int weight,
                      const QPalette& colors) {
    const QColor accent = accentColor(colors);
    button->setFont(systemFont(fontSize, QFont::Weight(weight)));
    button->setIcon(SystemSymbol::icon(icon, prominent ? QColor(Qt::white) : primaryColor(colors), kIconSide));
    button->setIconSize({kIconSide, kIconSide});
    button->setCursor(Qt::PointingHandCursor);
    // Each arg call fills the lowest markers left: the two-string call takes %1 and %2, the next
    // puts the radius in %3, giving "6px", and the bordered look ends with %4. HexArgb keeps the
    // alpha of the fill and hairline, which a plain name() would drop.
    if (prominent)
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 10px; border-radius: %3px; color: white;"
                                             " background: %1; border: none; }"
                                             " QPushButton:pressed { background: %2; }")
                                  .arg(accent.name(), accent.darker(120).name())
                                  .arg(kButtonRadius));
    else
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 10px; border-radius: %3px; color: %1;"
                                             " background: %2; border: 1px solid %4; }")
                                  .arg(primaryColor(colors).name(), VelinTheme::subtleFill.resolve(colors).name(QColor::HexArgb))
                                  .arg(kButtonRadius)
                                  .arg(VelinTheme::hairline.resolve(colors).name(QColor::HexArgb)));
}

} // namespace tessary
