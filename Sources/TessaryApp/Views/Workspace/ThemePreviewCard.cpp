// The miniature is painted, not laid out: every bar and pane has a fixed size named below, and the
// reader takes the width that is left. Only the five palette lookups and the three inks see the
// preview appearance; the card's own surface, border and caption follow the window.
#include "Views/Workspace/ThemePreviewCard.h"

#include "Localization/L10n.h"
#include "ViewModels/LocalizedNames.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tessary {

namespace {

// Card.
constexpr qreal kPadding = 14;
constexpr qreal kSpacing = 12;
constexpr qreal kCardRadius = 15;
// Applied about the card's centre, so half of the growth falls on each side. At the hinted 320 by
// 206 the card is 314 by 200 and gains about 1.26 left and right and 0.8 above and below, inside
// the margins of 3 and 1 that paintEvent leaves.
constexpr qreal kHoverScale = 1.008;
constexpr int kHoverMs = 140;
// Miniature window.
constexpr qreal kMiniHeight = 138;
constexpr qreal kMiniRadius = 10;
constexpr qreal kTitleBarHeight = 20;
constexpr qreal kRule = 0.75;
constexpr qreal kSidebarWidth = 56;
constexpr qreal kListWidth = 96;
constexpr qreal kBar = 1.5; // corner radius of a bar standing for a line of text
// Caption.
constexpr qreal kCaptionHeight = 28;
constexpr qreal kSwatch = 14;
constexpr qreal kSwatchOverlap = 3;

// Takes the top-left corner and size. Callers centre a bar in its row themselves, e.g. a 4 high
// bar in an 11 high row starts 3.5 down.
void bar(QPainter& painter, qreal x, qreal y, qreal w, qreal h, const QColor& color) {
    paintRoundedRect(painter, QRectF(x, y, w, h), kBar, color);
}

// Positions by the top-left corner, not the centre. It leaves the painter with no pen and `color`
// as brush, so text or outlines drawn afterwards must set their own pen.
void circle(QPainter& painter, const QPointF& topLeft, qreal side, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(topLeft, QSizeF(side, side)));
}

} // namespace

// `onSelect` may be empty. The button is not made checkable, so a click only runs the callback;
// the selected look changes when the owner calls setSelected.
ThemePreviewCard::ThemePreviewCard(VisualVibe vibe, ColorScheme previewScheme, bool isSelected,
                                   std::function<void()> onSelect, QWidget* parent)
    : QAbstractButton(parent), m_vibe(vibe), m_previewScheme(previewScheme), m_isSelected(isSelected),
      m_onSelect(std::move(onSelect)), m_hover(new AnimatedFlag(this, kHoverMs, QEasingCurve::OutQuad)) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the card but a mouse click does not move focus to it. A focused card is pressed
    // with the space bar through QAbstractButton and ends in the same clicked signal.
    setFocusPolicy(Qt::TabFocus);
    // The width stretches with the layout while the height stays at sizeHint, because the painted
    // parts have fixed heights.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(localizedTitle(vibe));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw, hence the test.
        if (m_onSelect) m_onSelect();
    });
    // The painted texts are looked up during painting, so a repaint is enough to show the new
    // language. With `this` as context the connection ends with the card.
    connect(&L10n::shared(), &L10n::preferenceChanged, this, [this] { update(); });
}

void ThemePreviewCard::setPreviewScheme(ColorScheme scheme) {
    // An unchanged value returns before update(), so the owner can push the same scheme to its
    // cards repeatedly without repaints.
    if (scheme == m_previewScheme) return;
    m_previewScheme = scheme;
    update();
}

void ThemePreviewCard::setSelected(bool selected) {
    if (selected == m_isSelected) return;
    m_isSelected = selected;
    update();
}

bool ThemePreviewCard::isHovered() const { return m_hover->value(); }

// Follows the preview appearance even where it is used outside the miniature: the selected border
// and shadow, the icon, the active label and the last swatch.
QColor ThemePreviewCard::accent() const { return accentTint(m_vibe, m_previewScheme); }

QColor ThemePreviewCard::borderColor() const {
    if (m_isSelected) return accent();
    // Eases from the window's hairline at progress 0 to the translucent accent at progress 1. The
    // hairline is resolved from the widget's palette, the accent from the preview scheme.
    // Selection returns earlier, so hover does not alter a selected border.
    return mix(VelinTheme::hairline.resolve(palette()), withOpacity(accent(), 0.45), m_hover->progress());
}
qreal ThemePreviewCard::borderWidth() const { return m_isSelected ? 2 : 1; }
// Runs from 1 at rest to kHoverScale at full hover; halfway it is 1.004. Selected cards grow as
// well.
qreal ThemePreviewCard::scale() const { return 1 + (kHoverScale - 1) * m_hover->progress(); }
// The unselected shadow is black at 13 of 255, about 5 percent.
QColor ThemePreviewCard::shadowColor() const { return m_isSelected ? withOpacity(accent(), 0.18) : QColor(0, 0, 0, 13); }
qreal ThemePreviewCard::shadowRadius() const { return m_isSelected ? 12 : 4; }

// The inks depend on the preview scheme alone, not on the theme: translucent white on dark,
// translucent black on light.
QColor ThemePreviewCard::strongInk() const {
    return m_previewScheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.9f) : QColor::fromRgbF(0, 0, 0, 0.84f);
}
QColor ThemePreviewCard::mutedInk() const {
    return m_previewScheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.42f) : QColor::fromRgbF(0, 0, 0, 0.35f);
}
QColor ThemePreviewCard::lineTint() const {
    return m_previewScheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor::fromRgbF(0, 0, 0, 0.08f);
}

qreal ThemePreviewCard::miniCardRadius(VisualVibe vibe) {
    // There is no default label, so a compiler can warn when a new theme lacks a case. The return
    // after the switch covers a value outside the enumeration.
    switch (vibe) {
    case VisualVibe::swiss:
        return 3.3;
    case VisualVibe::aurora:
        return 7.15;
    case VisualVibe::warmPaper:
        return 4.4;
    case VisualVibe::cyberMono:
        return 3.0;
    case VisualVibe::inkBamboo:
    case VisualVibe::oceanMidnight:
        return 4.95;
    case VisualVibe::sakuraCream:
        return 7.7;
    case VisualVibe::amberSunset:
        return 6.05;
    }
    return 4.4;
}

QString ThemePreviewCard::sampleSubject() {
    return L10n::shared().t(QStringLiteral("季度产品路线图"));
}
QString ThemePreviewCard::sampleTag() {
    return L10n::shared().t(QStringLiteral("重要@@主题预览"));
}
QString ThemePreviewCard::activeLabel() {
    return L10n::shared().t(QStringLiteral("当前使用"));
}

QList<QColor> ThemePreviewCard::swatches() const {
    // The same fills that paintMiniature gives its panes, so the dots match the picture above
    // them. The order matters to paintCaption, which overlaps them as it goes.
    return {sidebarFill(m_vibe, m_previewScheme), listFill(m_vibe, m_previewScheme), paperFill(m_vibe, m_previewScheme),
            accent()};
}

QSize ThemePreviewCard::sizeHint() const {
    // 14 * 2 + 138 + 12 + 28 gives 206. A change to one of these heights moves the card's fixed
    // height with it.
    return QSize(320, int(std::ceil(kPadding * 2 + kMiniHeight + kSpacing + kCaptionHeight)));
}
// At 256 wide the content is 222, which leaves the reader 68.5 after the sidebar, the list and two
// rules; at 320 it gets 132.5.
QSize ThemePreviewCard::minimumSizeHint() const { return QSize(256, sizeHint().height()); }

void ThemePreviewCard::enterEvent(QEnterEvent* event) {
    // Only the flag is set here. Border colour and scale read its progress when the card paints.
    m_hover->set(true);
    QAbstractButton::enterEvent(event);
}

void ThemePreviewCard::leaveEvent(QEvent* event) {
    m_hover->set(false);
    QAbstractButton::leaveEvent(event);
}

void ThemePreviewCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Room for the shadow and the hover scale inside the widget.
    const QRectF card = QRectF(rect()).adjusted(3, 1, -3, -5);
    const QPointF centre = card.center();
    // Moving the centre to the origin, scaling and moving back keeps the centre fixed. The
    // transform stays in force for the shadow, miniature and caption, so they grow together.
    painter.translate(centre);
    painter.scale(scale(), scale());
    painter.translate(-centre);

    // Shadow: a few widening translucent rings below the card, offset 2 down.
    const QColor shadow = shadowColor();
    const int rings = 4;
    // Drawn widest first. The rings overlap, so the tone builds up towards the card and thins
    // outwards. With the selected radius of 12 they reach out 4, 3, 2 and 1; with 4 they reach
    // about 1.33, 1, 0.67 and 0.33.
    for (int i = rings; i >= 1; --i) {
        const qreal grow = shadowRadius() * i / rings / 3;
        paintRoundedRect(painter, card.translated(0, 2).adjusted(-grow, -grow, grow, grow), kCardRadius + grow,
                         withOpacity(shadow, 1.0 / rings));
    }
    paintRoundedRect(painter, card, kCardRadius, materialFill(Material::regular, palette()), borderColor(), borderWidth());

    const QRectF content = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    paintMiniature(painter, QRectF(content.left(), content.top(), content.width(), kMiniHeight));
    paintCaption(painter, QRectF(content.left(), content.top() + kMiniHeight + kSpacing, content.width(), kCaptionHeight));
}

void ThemePreviewCard::paintMiniature(QPainter& painter, const QRectF& frame) const {
    const bool dark = m_previewScheme == ColorScheme::dark;
    const QColor a = accent();
    const QColor strong = strongInk();
    const QColor muted = mutedInk();
    const QColor line = lineTint();

    // Its shadow, then everything inside clipped to the rounded window.
    paintRoundedRect(painter, frame.translated(0, 2).adjusted(-1, -1, 1, 1), kMiniRadius + 1,
                     QColor::fromRgbF(0, 0, 0, dark ? 0.25f * 0.5f : 0.07f * 0.5f));
    // Paired with the restore before the outline. The clip lets the square pane fills below run
    // into the corners without showing outside the rounding.
    painter.save();
    painter.setClipPath(continuousRoundedRect(frame, kMiniRadius));

    // Title bar.
    const QRectF titleBar(frame.left(), frame.top(), frame.width(), kTitleBarHeight);
    painter.fillRect(titleBar, chromeFill(m_vibe, m_previewScheme));
    // Half of the 6.5 diameter, which centres the lights in the bar.
    const qreal lightY = titleBar.center().y() - 3.25;
    const QColor lights[] = {QColor::fromRgbF(1.0f, 0.37f, 0.34f), QColor::fromRgbF(1.0f, 0.74f, 0.18f),
                             QColor::fromRgbF(0.15f, 0.79f, 0.25f)};
    // A pitch of 11 puts the left edges at 9, 20 and 31.
    for (int i = 0; i < 3; ++i) circle(painter, QPointF(titleBar.left() + 9 + i * (6.5 + 4.5), lightY), 6.5, lights[i]);
    // Three pills of 10 at a pitch of 14 span 38, so the last one ends 9 short of the right edge.
    // The middle one carries the accent.
    const QColor pills[] = {withOpacity(muted, 0.4), withOpacity(a, 0.75), withOpacity(muted, 0.4)};
    for (int i = 0; i < 3; ++i)
        paintRoundedRect(painter, QRectF(titleBar.right() - 9 - 38 + i * 14, titleBar.center().y() - 3, 10, 6), 2, pills[i]);
    painter.fillRect(QRectF(frame.left(), titleBar.bottom(), frame.width(), kRule), line);

    // The panes start below the rule: 20.75 down, leaving 117.25 of the 138.
    const qreal top = titleBar.bottom() + kRule;
    const qreal height = frame.bottom() - top;

    // Sidebar.
    const QRectF sidebar(frame.left(), top, kSidebarWidth, height);
    painter.fillRect(sidebar, sidebarFill(m_vibe, m_previewScheme));
    {
        const qreal x = sidebar.left() + 6;
        qreal y = sidebar.top() + 6;
        const qreal w = sidebar.width() - 12;
        // The highlighted row, 11 high, with its bar in the full accent; the rows after it use
        // muted bars beside coloured dots.
        paintRoundedRect(painter, QRectF(x, y, w, 11), 3, withOpacity(a, 0.22));
        bar(painter, x + 4, y + 3.5, 24, 4, a);
        y += 11 + 5;
        const QColor dots[] = {QColor(0, 122, 255), QColor(255, 149, 0), QColor(52, 199, 89)};
        for (int row = 0; row < 3; ++row) {
            circle(painter, QPointF(x + 3, y), 4.5, withOpacity(dots[row], 0.75));
            bar(painter, x + 3 + 4.5 + 4, y + 0.5, row == 1 ? 26 : 20, 3.5, withOpacity(muted, 0.55));
            y += 4.5 + 5;
        }
    }
    painter.fillRect(QRectF(sidebar.right(), top, kRule, height), line);

    // Message list.
    const QRectF list(sidebar.right() + kRule, top, kListWidth, height);
    painter.fillRect(list, listFill(m_vibe, m_previewScheme));
    {
        const qreal x = list.left() + 6;
        const qreal w = list.width() - 12;
        qreal y = list.top() + 6;
        // Sums to 28: insets of 5.5 above and below, bars of 4.5, 3.5 and 3, and two gaps of 3.
        // The bars are placed by separate steps below, so a changed bar or gap has to be changed
        // here too.
        const qreal selectedHeight = 5.5 * 2 + 4.5 + 3 + 3.5 + 3 + 3;
        paintRoundedRect(painter, QRectF(x, y, w, selectedHeight), miniCardRadius(m_vibe), withOpacity(a, 0.16),
                         withOpacity(a, 0.45), 0.75);
        const qreal ix = x + 5.5;
        qreal iy = y + 5.5;
        circle(painter, QPointF(ix, iy), 4.5, a);
        bar(painter, ix + 4.5 + 3.5, iy, 42, 4.5, strong);
        iy += 4.5 + 3;
        bar(painter, ix, iy, 64, 3.5, muted);
        iy += 3.5 + 3;
        bar(painter, ix, iy, 52, 3, withOpacity(muted, 0.55));
        y += selectedHeight + 4.5;
        for (int message = 0; message < 2; ++message) {
            const qreal px = x + 5;
            const qreal py = y + 3.5;
            bar(painter, px, py, message == 0 ? 38 : 48, 4, withOpacity(strong, 0.65));
            bar(painter, px, py + 4 + 3, 60, 3, withOpacity(muted, 0.5));
            // Each plain message takes 17 plus a gap of 4.5. With the selected card the list
            // content ends 77 down, within the 117.25 available.
            y += 3.5 * 2 + 4 + 3 + 3 + 4.5;
        }
    }
    painter.fillRect(QRectF(list.right(), top, kRule, height), line);

    // Reader.
    const QRectF reader(list.right() + kRule, top, std::max<qreal>(0, frame.right() - list.right() - kRule), height);
    painter.fillRect(reader, paperFill(m_vibe, m_previewScheme));
    {
        QRadialGradient glow(reader.topRight(), 105);
        // The first two stops share a colour, giving a flat core of 4 around the top-right corner
        // before the fade. Past the radius of 105 the gradient keeps its last stop, which is
        // transparent.
        const qreal start = 4.0 / 105.0;
        glow.setColorAt(0, withOpacity(a, dark ? 0.28 : 0.16));
        glow.setColorAt(start, withOpacity(a, dark ? 0.28 : 0.16));
        glow.setColorAt(1, Qt::transparent);
        painter.fillRect(reader, glow);

        painter.save();
        // Intersecting keeps the rounded window clip; replacing it would let shapes reach past the
        // corner. The clip also cuts fixed-width bars in a narrow reader: at the minimum card
        // width only 58.5 remain right of `x`, less than the 118 of the second body line.
        painter.setClipRect(reader, Qt::IntersectClip);
        const qreal x = reader.left() + 10;
        const qreal right = reader.right() - 10;
        qreal y = reader.top() + 10;
        // Subject row.
        const QFont tagFont = systemFont(7.5, QFont::DemiBold);
        const QString tag = sampleTag();
        // Measured from the translated text, so the capsule fits whichever language is in effect.
        const qreal tagWidth = QFontMetricsF(tagFont).horizontalAdvance(tag) + 10;
        const qreal tagHeight = QFontMetricsF(tagFont).height() + 3;
        const QFont subjectFont = systemFont(10.5, QFont::Bold, listFontDesign(m_vibe));
        const qreal subjectHeight = QFontMetricsF(subjectFont).height();
        // The taller of the two sets the row, and both are centred in it.
        const qreal rowHeight = std::max(subjectHeight, tagHeight);
        const QRectF tagRect(right - tagWidth, y + (rowHeight - tagHeight) / 2, tagWidth, tagHeight);
        painter.setFont(subjectFont);
        painter.setPen(strong);
        // The tag keeps its full width at the right; the subject takes what is left, less a gap of
        // 5, and is elided to fit.
        const QRectF subjectRect(x, y, std::max<qreal>(0, tagRect.left() - 5 - x), rowHeight);
        painter.drawText(subjectRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(subjectFont).elidedText(sampleSubject(), Qt::ElideRight, subjectRect.width()));
        paintCapsule(painter, tagRect, withOpacity(a, 0.16));
        painter.setFont(tagFont);
        painter.setPen(a);
        painter.drawText(tagRect, Qt::AlignCenter, tag);
        y += rowHeight + 7;
        // Sender row.
        circle(painter, QPointF(x, y), 14, withOpacity(a, 0.22));
        bar(painter, x + 14 + 5, y + 2.5, 44, 3.5, withOpacity(strong, 0.75));
        bar(painter, x + 14 + 5, y + 2.5 + 3.5 + 2, 62, 2.5, withOpacity(muted, 0.6));
        y += 14 + 7;
        painter.fillRect(QRectF(x, y, right - x, 0.6), line);
        y += 0.6 + 7;
        // Body lines.
        const struct {
            qreal width;
            QColor color;
        } lines[] = {{right - x, withOpacity(strong, 0.55)},
                     {118, withOpacity(strong, 0.45)},
                     {96, withOpacity(strong, 0.45)},
                     {72, withOpacity(muted, 0.45)}};
        for (const auto& body : lines) {
            bar(painter, x, y, body.width, 3.5, body.color);
            y += 3.5 + 4;
        }
        painter.restore();
    }
    // The clip has to go before the outline is drawn, or the outer part of its stroke could be cut
    // off along the edge.
    painter.restore();
    paintRoundedRect(painter, frame, kMiniRadius, Qt::transparent, line, 1);
}

void ThemePreviewCard::paintCaption(QPainter& painter, const QRectF& row) const {
    const QColor a = accent();
    // Name, tagline and swatch rims take the window's palette, since they sit on the card's own
    // surface.
    const QPalette& pal = palette();
    // Icon.
    const QRectF icon(row.left(), row.center().y() - 14, 28, 28);
    paintRoundedRect(painter, icon, 7, withOpacity(a, 0.14));
    SystemSymbol::draw(painter, icon, symbol(m_vibe), 13, a);

    // Swatches from the trailing end, the accent last and on top.
    const QList<QColor> colours = swatches();
    // Four dots of 14 with three overlaps of 3 make 47. Stepping by 11 then ends the last dot
    // exactly at the row's right edge.
    const qreal swatchesWidth = colours.size() * kSwatch - (colours.size() - 1) * kSwatchOverlap;
    qreal sx = row.right() - swatchesWidth;
    for (const QColor& colour : colours) {
        const QRectF dot(sx, row.center().y() - kSwatch / 2, kSwatch, kSwatch);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(dot);
        // The 0.8 pen is centred on its path, so insetting the ellipse by 0.4 keeps the rim within
        // the dot. It separates a swatch from a card surface of similar colour.
        painter.setPen(QPen(primaryColor(pal, 0.18), 0.8));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(dot.adjusted(0.4, 0.4, -0.4, -0.4));
        sx += kSwatch - kSwatchOverlap;
    }

    // Name, the active label, the tagline.
    const qreal textLeft = icon.right() + 10;
    // The text column stops 10 before the swatches. In a 286 wide row it runs from 38 to 229, 191
    // in all.
    const qreal textRight = row.right() - swatchesWidth - 10;
    const QFont nameFont = systemFont(14, QFont::Bold, listFontDesign(m_vibe));
    const QFont taglineFont = systemFont(11.5);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF taglineMetrics(taglineFont);
    // Name and tagline are centred as one block, using the real font heights because the name's
    // font design varies with the theme.
    const qreal blockHeight = nameMetrics.height() + 2 + taglineMetrics.height();
    qreal y = row.center().y() - blockHeight / 2;
    const QString name = localizedTitle(m_vibe);
    // The width actually taken, capped at the column, so the active label can follow right after
    // the name. The extra 1 when drawing leaves slack for rounding, so a name that just fits is
    // not elided.
    const qreal nameWidth = std::min(nameMetrics.horizontalAdvance(name), std::max<qreal>(0, textRight - textLeft));
    painter.setFont(nameFont);
    painter.setPen(primaryColor(pal));
    painter.drawText(QRectF(textLeft, y, nameWidth + 1, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(name, Qt::ElideRight, nameWidth + 1));
    if (m_isSelected) {
        const QFont activeFont = systemFont(10.5, QFont::DemiBold);
        const qreal x = textLeft + nameWidth + 6;
        SystemSymbol::draw(painter, QRectF(x, y, 12, nameMetrics.height()), "checkmark.circle.fill", 10.5, a);
        painter.setFont(activeFont);
        painter.setPen(a);
        painter.drawText(QRectF(x + 14, y, std::max<qreal>(0, textRight - x - 14), nameMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, activeLabel());
    }
    y += nameMetrics.height() + 2;
    painter.setFont(taglineFont);
    painter.setPen(secondaryLabel(pal));
    painter.drawText(QRectF(textLeft, y, std::max<qreal>(0, textRight - textLeft), taglineMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     taglineMetrics.elidedText(localizedSubtitle(m_vibe), Qt::ElideRight, std::max<qreal>(0, textRight - textLeft)));
}

} // namespace tessary
