/*
 * Measures and paints the rows of the message list, choosing by the kind of the item. For a
 * message, sizeHint() derives the height from the row's inputs and the width and remembers it
 * under the row's key, while paint() builds content, lays it out in the card rectangle and draws
 * it with the pointer state. That state belongs to the list view and is read through a reference,
 * so the view changes it and then repaints. Hover plays no part in the measured height. The static
 * rectangles are shared with hit testing, so what is drawn and what is clicked agree.
 */
#include "Views/MessageList/MessageCardDelegate.h"

#include "ViewModels/MessageListModel.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/MessageListTexts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace tessary {

namespace {

// The list's padding around its rows.
constexpr double kListPaddingH = 6;
constexpr double kListPaddingBottom = 12;
// Section header
constexpr double kHeaderInsetH = 14;
constexpr double kHeaderTop = 8;
constexpr double kHeaderBottom = 3;
constexpr double kHeaderFont = 10.5;
constexpr double kHeaderFillOpacity = 0.96;
// Load-older button
constexpr double kOlderInsetH = 8;
// The gap above the button belongs to the row but not to the button, so a click there does
// nothing.
constexpr double kOlderTop = 10;
constexpr double kOlderLabelV = 9;
constexpr double kOlderFont = 11.5;
constexpr double kOlderSpacing = 6;
constexpr double kOlderCorner = 8;
constexpr double kSpinnerSide = 12;
// Row divider
constexpr double kDividerHeight = 0.5;
constexpr double kDividerOpacity = 0.7;

QFont headerFont(VisualVibe vibe) { return systemFont(kHeaderFont, QFont::DemiBold, listFontDesign(vibe)); }
QFont olderFont() { return systemFont(kOlderFont, QFont::Medium); }

// The cast is unchecked: indexes must come straight from a MessageListModel, not from a proxy
// model placed in front of it.
const MessageListItem& itemAt(const QModelIndex& index) {
    return static_cast<const MessageListModel*>(index.model())->item(index.row());
}

} // namespace

MessageCardDelegate::MessageCardDelegate(const MessageListPointer& pointer, QObject* parent)
    : QStyledItemDelegate(parent), m_pointer(pointer) {}

QRectF MessageCardDelegate::cardRect(const QRect& rowRect) {
    // A row 320 wide holds a card 308 wide that starts 6 from the left.
    return QRectF(rowRect).adjusted(kListPaddingH, 0, -kListPaddingH, 0);
}

QRectF MessageCardDelegate::loadOlderButtonRect(const QRect& rowRect) {
    // The insets add up to 14 on each side, so a row 320 wide has a button 292 wide. It starts 10
    // below the row's top and reaches its bottom edge.
    return QRectF(rowRect).adjusted(kListPaddingH + kOlderInsetH, kOlderTop, -(kListPaddingH + kOlderInsetH), 0);
}

double MessageCardDelegate::sectionHeaderHeight() {
    // Measured with one fixed vibe, so the height is the same for every theme, and rounded up to
    // whole pixels: a font height of 12.6 gives 8 + 12.6 + 3 = 23.6, hence 24. The pinned header
    // uses the same value and so covers a header row exactly.
    return std::ceil(kHeaderTop + QFontMetricsF(headerFont(VisualVibe::swiss)).height() + kHeaderBottom);
}

MessageCardGeometry MessageCardDelegate::geometry(const MessageListItem& item, const QRect& rowRect, bool hovered) const {
    // These are the steps paint() takes, so a hit test finds the parts where they were drawn. The
    // caller has to pass the row's real hover state, because the content depends on it.
    const MessageCardContent content = messageCardContent(item.row, hovered, item.preview);
    return layoutMessageCard(item.row, content, cardRect(rowRect));
}

void MessageCardDelegate::paintSectionHeader(QPainter& painter, const QRectF& rect, const QString& text, VisualVibe vibe,
                                             const QPalette& palette) {
    const QColor fill = listFill(vibe, colorScheme(palette));
    painter.fillRect(rect, withOpacity(fill, kHeaderFillOpacity));
    painter.setFont(headerFont(vibe));
    painter.setPen(tertiaryLabel(palette));
    // The text is centred between the paddings, which absorbs small differences between the vibe's
    // font and the one the height was measured with.
    const QRectF textRect = rect.adjusted(kHeaderInsetH, kHeaderTop, -kHeaderInsetH, -kHeaderBottom);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, textRect.width()));
}

QSize MessageCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const MessageListItem& item = itemAt(index);
    // Before the view has a width the option's rectangle may be empty; 320 stands in until a real
    // width leads to a new measurement.
    const int width = option.rect.width() > 0 ? option.rect.width() : 320;
    switch (item.kind) {
    case MessageListItem::Kind::sectionHeader:
        return QSize(width, int(sectionHeaderHeight()));
    case MessageListItem::Kind::loadOlder:
        // The label's padding counts twice, above and below: 10 + 2 * 9 + a font height of 14
        // gives 42.
        return QSize(width, int(std::ceil(kOlderTop + 2 * kOlderLabelV + QFontMetricsF(olderFont()).height())));
    case MessageListItem::Kind::bottomPadding:
        return QSize(width, int(kListPaddingBottom));
    case MessageListItem::Kind::message:
        break;
    }
    MessageCardHeightInputs inputs = messageCardHeightInputs(item.row, item.preview);
    // A key seen for the first time gets an entry with width -1, which equals no real width, so
    // the row is measured at once.
    MeasuredHeight& measured = m_measured[item.key];
    if (measured.width != width || !(measured.inputs == inputs)) {
        // Only the width of this rectangle is used; its height of 10 has no effect.
        measured.height = messageCardHeight(inputs, cardRect(QRect(0, 0, width, 10)).width());
        measured.width = width;
        // Moved last, because the measurement above still needs the inputs.
        measured.inputs = std::move(inputs);
    }
    return QSize(width, int(measured.height));
}

// This only drops the numbers; the view must also schedule a layout for the rows to be measured
// again.
void MessageCardDelegate::forgetMeasuredHeights() { m_measured.clear(); }

void MessageCardDelegate::keepMeasuredHeightsOf(const std::unordered_set<QString>& keys) {
    std::erase_if(m_measured, [&](const auto& entry) { return !keys.contains(entry.first); });
}

void MessageCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const MessageListItem& item = itemAt(index);
    const QPalette& palette = option.palette;
    // Pen, font and render hints are changed below, and the view goes on to use the same painter
    // for the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (item.kind) {
    case MessageListItem::Kind::sectionHeader:
        paintSectionHeader(*painter, QRectF(option.rect), item.headerText, item.row.vibe, palette);
        break;
    case MessageListItem::Kind::loadOlder: {
        const QRectF button = loadOlderButtonRect(option.rect);
        paintRoundedRect(*painter, button, kOlderCorner, VelinTheme::subtleFill.resolve(palette));
        const QFont font = olderFont();
        const QFontMetricsF metrics(font);
        const QString text =
            item.isLoadingOlder ? ListText::loadOlderLoading.text() : ListText::loadOlderIdle.text();
        const QColor color = secondaryLabel(palette);
        // The turning ring has a fixed side, while the still symbol takes the height of its font.
        const double side = item.isLoadingOlder ? kSpinnerSide : QFontMetricsF(SystemSymbol::font(kOlderFont)).height();
        const double total = side + kOlderSpacing + metrics.horizontalAdvance(text);
        // Symbol, gap and label are centred as one group: 12 + 6 + a label of 100 makes 118, so
        // the group starts 59 left of the button's centre.
        const double x = button.center().x() - total / 2;
        const QRectF symbol(x, button.top(), side, button.height());
        if (item.isLoadingOlder) {
            const QRectF ring(symbol.center().x() - side / 2, symbol.center().y() - side / 2, side, side);
            painter->setPen(QPen(withOpacity(color, 0.25), 1.6));
            // The inset of 1 keeps the 1.6 wide stroke, which reaches 0.8 to either side of its
            // path, inside the square.
            painter->drawEllipse(ring.adjusted(1, 1, -1, -1));
            painter->setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
            // makes the arc turn clockwise. A phase of 0.25 gives -1440, a quarter turn, and the
            // arc spans 100 degrees.
            painter->drawArc(ring.adjusted(1, 1, -1, -1), int(-m_pointer.spinnerPhase * 360 * 16), 100 * 16);
        } else {
            SystemSymbol::draw(*painter, symbol, "clock.arrow.circlepath", kOlderFont, color);
        }
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(QRectF(symbol.right() + kOlderSpacing, button.top(), button.right() - symbol.right(), button.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, text);
        break;
    }
    case MessageListItem::Kind::bottomPadding:
        break;
    case MessageListItem::Kind::message: {
        const bool hovered = m_pointer.hoveredKey == item.key;
        // The hovered row is excluded, so a row that is both entered and still marked as leaving
        // fades in instead of out.
        const bool leaving = !hovered && m_pointer.leavingKey == item.key && m_pointer.leavingProgress > 0;
        // A row fading out keeps its hover content until its progress reaches 0; otherwise the
        // hover controls would vanish at once instead of fading.
        const MessageCardContent content = messageCardContent(item.row, hovered || leaving, item.preview);
        const MessageCardGeometry g = layoutMessageCard(item.row, content, cardRect(option.rect));
        CardPaintState state;
        state.hoverProgress = hovered ? m_pointer.hoverProgress : leaving ? m_pointer.leavingProgress : 0;
        // A row that is fading out highlights no single part, since the pointer is already
        // elsewhere.
        state.hoveredArea = hovered ? m_pointer.hoveredArea : CardArea::none;
        state.pressedArea = m_pointer.pressedKey == item.key ? m_pointer.pressedArea : CardArea::none;
        paintMessageCard(*painter, palette, item.row, content, g, state);
        if (item.divider.present && item.divider.opacity > 0) {
            const QRectF rect = QRectF(option.rect);
            const QRectF line(rect.left() + kListPaddingH + item.divider.leadingInset, rect.bottom() + 1 - kDividerHeight,
                              rect.width() - 2 * kListPaddingH - item.divider.leadingInset - MessageRowDivider::trailingInset,
                              kDividerHeight);
            const QColor hairline = VelinTheme::hairline.resolve(palette);
            // The hairline's own alpha is multiplied in: an alpha of 0.1 with a divider opacity of
            // 0.5 ends as 0.1 * 0.7 * 0.5 = 0.035.
            painter->fillRect(line, withOpacity(hairline, hairline.alphaF() * kDividerOpacity * item.divider.opacity));
        }
        break;
    }
    }
    painter->restore();
}

} // namespace tessary
