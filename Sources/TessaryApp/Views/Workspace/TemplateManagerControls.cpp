/*
 * Paints the small parts of a template page by hand: a push button, a capsule label, a selectable
 * list row and a card background, with two helpers that fetch localized text. Each text-bearing
 * control measures its content in sizeHint() and lays it out again in paintEvent() with the same
 * fonts, insets and gaps, so the two must be changed together. Colours are worked out during
 * painting, from the palette or from callbacks given at construction, so a colour change needs a
 * repaint and no new layout.
 */
#include "Views/Workspace/TemplateManagerControls.h"

#include "Localization/L10n.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace tessary {

namespace {

constexpr qreal kButtonRadius = 6;
constexpr int kSymbolGap = 5;
constexpr qreal kRowRadius = 10;
constexpr QMargins kRowInsets(12, 9, 12, 9);
constexpr int kRowLineGap = 4;
constexpr int kRowTagGap = 6;
constexpr QMargins kRowTagInsets(6, 1, 6, 1);
constexpr qreal kCardRadius = 11;

QColor destructiveRed(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

// Shared by the row's sizeHint() and paintEvent(), so the height reserved for the tag matches the
// tag that is drawn.
QFont rowTagFont() { return systemFont(9.5, QFont::DemiBold); }

} // namespace

// The three texts have the same type, so swapping two of them still compiles; keep the order
// Chinese, English, Japanese. Each must end in a zero character, because fromUtf16() gets no
// length.
QString pickText(const char16_t* chinese, const char16_t* english, const char16_t* japanese) {
    return L10n::shared().pick(QString::fromUtf16(chinese), QString::fromUtf16(english), QString::fromUtf16(japanese));
}

QString tableText(const char16_t* key) { return L10n::shared().t(QString::fromUtf16(key)); }

TemplatePageButton::TemplatePageButton(const QString& text, const char* symbol, Look look, ControlSize controlSize,
                                       QFont font, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_look(look), m_controlSize(controlSize) {
    setText(text);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Fixed in both directions, so a layout gives the button exactly its sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QMargins TemplatePageButton::padding() const {
    switch (m_controlSize) {
    case ControlSize::mini: return {6, 2, 6, 2};
    case ControlSize::small: return {9, 4, 9, 4};
    case ControlSize::regular: return {12, 6, 12, 6};
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets the
    // compiler warn when a new size isn't handled.
    return {};
}

// Padding around the text, plus a square symbol as tall as the font and a gap. With a font height
// of 14 and text 40 wide, a small button with a symbol is 9 + (40 + 14 + 5) + 9 = 77 wide and 4 +
// 14 + 4 = 22 high.
QSize TemplatePageButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int symbolSide = m_symbol ? metrics.height() : 0;
    const int width = metrics.horizontalAdvance(text()) + (m_symbol ? symbolSide + kSymbolGap : 0);
    const QMargins p = padding();
    return {p.left() + width + p.right(), p.top() + metrics.height() + p.bottom()};
}

// paintEvent() picks its fill from underMouse(), so crossing the edge needs a repaint; update()
// only schedules it, so it can precede the base handler.
void TemplatePageButton::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void TemplatePageButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

void TemplatePageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QPalette& colors = palette();
    const ColorScheme scheme = colorScheme(colors);
    const QColor accent = accentColor(colors);
    QColor fill, border = Qt::transparent, ink;
    switch (m_look) {
    case Look::prominent:
        // The order sets the precedence: disabled wins over pressed, and pressed over hovered.
        fill = !isEnabled() ? withOpacity(accent, 0.35) : isDown() ? accent.darker(115) : underMouse() ? accent.lighter(108) : accent;
        ink = Qt::white;
        break;
    case Look::bordered:
    case Look::destructive:
        fill = isDown() ? VelinTheme::selectedFill.resolve(colors)
                        : underMouse() ? VelinTheme::hoverFill.resolve(colors) : VelinTheme::subtleFill.resolve(colors);
        border = VelinTheme::strongHairline.resolve(colors);
        ink = m_look == Look::destructive ? destructiveRed(scheme) : primaryColor(colors);
        // Runs after the look has chosen its ink, so a disabled destructive button loses its red
        // too.
        if (!isEnabled()) ink = tertiaryLabel(colors);
        break;
    }
    // Half a pixel in on each side, so a one-pixel outline centred on the shape isn't cut off at
    // the widget's edge: 80 by 24 gives a shape of 79 by 23.
    paintRoundedRect(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kButtonRadius, fill, border);
    // Drawn after the fill so that it stays visible; at an inset of 1, the 1.5 wide pen covers
    // 0.25 to 1.75 pixels from the edge.
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(accent, 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kButtonRadius));
    }
    const QFontMetrics metrics(font());
    const int symbolSide = m_symbol ? metrics.height() : 0;
    const int contentWidth = metrics.horizontalAdvance(text()) + (m_symbol ? symbolSide + kSymbolGap : 0);
    // Centres symbol and text as one block. In a width of 100, content 59 wide starts at 20.5, and
    // after a 14 wide symbol the text starts at 39.5.
    qreal x = (width() - contentWidth) / 2.0;
    if (m_symbol) {
        // pixelSize() is -1 for a font set in points, so the symbol then takes its size from the
        // font's height.
        SystemSymbol::draw(painter, QRectF(x, (height() - symbolSide) / 2.0, symbolSide, symbolSide), m_symbol,
                           font().pixelSize() > 0 ? font().pixelSize() + 1 : metrics.height(), ink);
        x += symbolSide + kSymbolGap;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

CapsuleTag::CapsuleTag(const QString& text, QFont font, QMargins insets, QWidget* parent)
    : QWidget(parent), m_text(text), m_insets(insets) {
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// An invalid colour brings back the default label colour and subtle fill, and the opacity is then
// ignored.
void CapsuleTag::setColors(QColor text, double fillOpacity) {
    m_color = text;
    m_fillOpacity = fillOpacity;
    update();
}

void CapsuleTag::setText(const QString& text) {
    m_text = text;
    // The size follows the text, so the layout must ask for sizeHint() again; setColors() needs
    // only the repaint.
    updateGeometry();
    update();
}

QColor CapsuleTag::textColor() const {
    return m_color.isValid() ? m_color : secondaryLabel(palette());
}

QSize CapsuleTag::sizeHint() const {
    const QFontMetrics metrics(font());
    return {m_insets.left() + metrics.horizontalAdvance(m_text) + m_insets.right(),
            m_insets.top() + metrics.height() + m_insets.bottom()};
}

void CapsuleTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QColor fill = m_color.isValid() ? withOpacity(m_color, m_fillOpacity) : VelinTheme::subtleFill.resolve(palette());
    paintCapsule(painter, QRectF(rect()), fill);
    painter.setPen(textColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

// The accent callback is called on every paint, so it must not be empty and whatever it refers to
// must outlive the row.
TemplateListRow::TemplateListRow(MailTemplate mailTemplate, std::function<QColor()> accent, QWidget* parent)
    : QAbstractButton(parent), m_template(std::move(mailTemplate)), m_accent(std::move(accent)) {
    // Reads the member because the parameter has already been moved from.
    setText(QString::fromStdString(m_template.name));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Changes only the highlight and the name's weight; the button's own checked state is untouched
// and no signal is sent.
void TemplateListRow::setSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    update();
}

QString TemplateListRow::tagText() const {
    // A template that isn't built in shows its category, which serves as the lookup key for the
    // translation.
    return m_template.isBuiltIn ? L10n::shared().t(QStringLiteral("内置"))
                                : L10n::shared().t(QString::fromStdString(m_template.category));
}

QString TemplateListRow::subjectText() const {
    return m_template.subject.empty() ? L10n::shared().t(QStringLiteral("（无默认主题）"))
                                      : QString::fromStdString(m_template.subject);
}

QColor TemplateListRow::tagColor() const {
    return m_template.isBuiltIn ? m_accent() : systemOrange(colorScheme(palette()));
}

QSize TemplateListRow::sizeHint() const {
    // Measured in the heavier weight whatever the selection, so selecting a row doesn't change its
    // height. With heights of 16 for the name, 14 for the tag and 14 for the subject, the row is 9
    // + 16 + 4 + 14 + 9 = 52 high.
    const int nameHeight = QFontMetrics(systemFont(13, QFont::DemiBold)).height();
    const int tagHeight = QFontMetrics(rowTagFont()).height() + kRowTagInsets.top() + kRowTagInsets.bottom();
    const int subjectHeight = QFontMetrics(systemFont(11.5)).height();
    return {200, kRowInsets.top() + std::max(nameHeight, tagHeight) + kRowLineGap + subjectHeight + kRowInsets.bottom()};
}

void TemplateListRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QPalette& colors = palette();
    const ColorScheme scheme = colorScheme(colors);
    const QColor accent = m_accent();
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_selected)
        paintRoundedRect(painter, shape, kRowRadius, withOpacity(accent, scheme == ColorScheme::dark ? 0.20 : 0.12),
                         withOpacity(accent, 0.32));

    const QRect content = rect().marginsRemoved(kRowInsets);
    const QFont tagFont = rowTagFont();
    const QFontMetrics tagMetrics(tagFont);
    const QString tag = tagText();
    const QSize tagSize(kRowTagInsets.left() + tagMetrics.horizontalAdvance(tag) + kRowTagInsets.right(),
                        kRowTagInsets.top() + tagMetrics.height() + kRowTagInsets.bottom());
    const QFont nameFont = systemFont(13, m_selected ? QFont::DemiBold : QFont::Medium);
    const QFontMetrics nameMetrics(nameFont);
    const int firstLine = std::max(nameMetrics.height(), tagSize.height());
    // QRect::right() is the last pixel inside, hence the + 1. In a row 300 wide the content ends
    // at 288, so a tag 40 wide starts at 248.
    const QRectF tagRect(content.right() + 1 - tagSize.width(), content.top() + (firstLine - tagSize.height()) / 2.0,
                         tagSize.width(), tagSize.height());
    const QColor tagInk = tagColor();
    paintCapsule(painter, tagRect, withOpacity(tagInk, 0.12));
    painter.setFont(tagFont);
    painter.setPen(tagInk);
    painter.drawText(tagRect, Qt::AlignCenter, tag);

    // The name gets what the tag leaves, here 248 - 6 - 12 = 230, and is elided to that; the floor
    // of 0 covers a row too narrow for its tag.
    const int nameWidth = std::max(0, int(tagRect.left()) - kRowTagGap - content.left());
    painter.setFont(nameFont);
    painter.setPen(primaryColor(colors));
    painter.drawText(QRect(content.left(), content.top(), nameWidth, firstLine), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(text(), Qt::ElideRight, nameWidth));

    const QFont subjectFont = systemFont(11.5);
    const QFontMetrics subjectMetrics(subjectFont);
    painter.setFont(subjectFont);
    painter.setPen(secondaryLabel(colors));
    // The subject sits below the taller of name and tag, so it can use the full content width.
    painter.drawText(QRect(content.left(), content.top() + firstLine + kRowLineGap, content.width(), subjectMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, subjectMetrics.elidedText(subjectText(), Qt::ElideRight, content.width()));
}

// The fill callback is asked again on every paint, so it must not be empty, and a new colour shows
// at the next repaint.
TemplateCardSurface::TemplateCardSurface(std::function<QColor()> fill, QWidget* parent)
    : QWidget(parent), m_fill(std::move(fill)) {}

void TemplateCardSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedRect(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, m_fill(),
                     VelinTheme::hairline.resolve(palette()));
}

} // namespace tessary
