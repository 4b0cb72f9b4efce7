/*
 * Paints the entries of an attachment list and routes clicks and tooltips on them, as a Qt item
 * delegate. An entry is either a full card or one line of the copies panel under an expanded
 * group. Painting, clicks and the tooltip take their rectangles from attachmentCatalogRowGeometry,
 * so what is drawn and what reacts stay in the same place. The size hint and that geometry share
 * the cached heights from rowHeights, which must therefore change together. Clicks change nothing
 * here: editorEvent hands the item or group id to a callback.
 */
#include "Views/Workspace/AttachmentCatalogRow.h"

#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "ViewModels/DisplayColors.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <optional>
#include <utility>
#include <cmath>

namespace tessary {
namespace {

// Rows.
constexpr int kRowPaddingX = 15;
constexpr int kRowPaddingY = 12;
constexpr int kRowSpacing = 14;
constexpr qreal kRowRadius = 12;
// The gap under a card is part of the entry's height but not of its card rectangle, so it is left
// unpainted and takes no clicks. An expanded row uses the smaller kGapAbovePanel instead, which
// keeps its panel close.
constexpr int kRowGap = 8;
constexpr int kGapAbovePanel = 4;
constexpr int kTileSide = 42;
constexpr qreal kTileRadius = 10;
constexpr qreal kTileSymbolSize = 17;
constexpr int kLineSpacing = 4;
constexpr int kFirstLineSpacing = 7;
constexpr int kSecondLineSpacing = 6;
constexpr int kCapsulePadX = 7;
constexpr int kCapsulePadY = 2;
constexpr int kChipPadX = 6;
constexpr qreal kChipPadY = 1.5;
constexpr qreal kChipDot = 6.5;
constexpr int kActionSpacing = 6;
constexpr int kJumpSide = 26;
constexpr qreal kJumpSymbolSize = 14;
constexpr qreal kChevronSize = 9;
constexpr int kBadgeInnerSpacing = 3;
// Bordered buttons: small in rows, mini in copy lines.
constexpr int kSmallButtonPadX = 9;
constexpr int kSmallButtonPadY = 4;
constexpr qreal kSmallButtonRadius = 6;
constexpr int kMiniButtonPadX = 7;
constexpr int kMiniButtonPadY = 2;
constexpr qreal kMiniButtonRadius = 5;
// Copies panel.
constexpr int kPanelLeading = 32;
constexpr int kPanelPadY = 6;
// Added under each copy line but the last, inside the entry's own height, so that the panel
// background runs on without a seam.
constexpr int kPanelSpacing = 6;
constexpr qreal kPanelRadius = 10;
constexpr int kCopyPadX = 14;
constexpr int kCopyPadY = 6;
constexpr int kCopySpacing = 8;
constexpr int kCopyDot = 6;

QFont filenameFont() { return systemFont(13.5, QFont::DemiBold); }
QFont capsuleFont() { return systemFont(10.5, QFont::Medium); }
QFont badgeFont() { return systemFont(10.5, QFont::DemiBold); }
QFont chipFont() { return systemFont(10.5, QFont::DemiBold); }
QFont senderFont() { return systemFont(12, QFont::Medium); }
QFont subjectFont() { return systemFont(12); }
QFont dateFont() { return systemFont(11); }
QFont smallButtonFont() { return systemFont(12, QFont::Medium); }
QFont miniButtonFont() { return systemFont(10.5, QFont::Medium); }
QFont copyLabelFont() { return systemFont(11, QFont::DemiBold); }
QFont copySenderFont() { return systemFont(11.5, QFont::Medium); }
QFont copySubjectFont() { return systemFont(11.5); }
QFont copyDateFont() { return systemFont(10.5); }

QString openText() { return L10n::shared().t(QStringLiteral("打开")); }
QString saveText() { return L10n::shared().t(QStringLiteral("另存为")); }
QString openEmailText() {
    return L10n::shared().t(QStringLiteral("打开原邮件"));
}
QString jumpHelpText() {
    return L10n::shared().t(QStringLiteral("打开原邮件@@跳转提示"));
}

// Whole pixels that hold the text's fractional advance, so that a text given its own width is not cut.
int width(const QFont& font, const QString& text) {
    // An advance of 41.2 is rounded up to 42 and then widened to 43, which leaves a spare pixel
    // when drawText measures the same text again for eliding.
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}
int height(const QFont& font) { return QFontMetrics(font).height(); }

QSize buttonSize(const QFont& font, const QString& text, int padX, int padY) {
    return {width(font, text) + 2 * padX, height(font) + 2 * padY};
}

// The line and row heights, measured once per interface language (its fonts): the list asks for
// the height of every entry on each layout.
struct RowHeights {
    int firstLine = 0;
    int secondLine = 0;
    int rowCard = 0;
    int copyLine = 0;
};
// The language is the only cache key, so a font change from another source does not cause a new
// measurement. The static is rewritten without a lock, so calls must stay on one thread. The
// accessors below copy a single number out at once instead of keeping the reference.
const RowHeights& rowHeights() {
    static std::optional<std::pair<ResolvedLanguage, RowHeights>> measured;
    const ResolvedLanguage language = L10n::shared().resolvedLanguage();
    if (!measured || measured->first != language) {
        RowHeights heights;
        heights.firstLine = std::max(height(filenameFont()), height(capsuleFont()) + 2 * kCapsulePadY);
        // The + 3 repeats the chip height used in paintRow; change both together or the chip can
        // outgrow its line.
        heights.secondLine = std::max({height(senderFont()), height(dateFont()), height(chipFont()) + 3});
        // The taller of tile and text decides. With lines of 19 and 17 the text needs 19 + 4 + 17
        // = 40, so the tile's 42 wins and the card is 24 + 42 = 66. With lines of 22 and 19 the
        // text needs 45 and the card becomes 69.
        heights.rowCard = 2 * kRowPaddingY + std::max(kTileSide, heights.firstLine + kLineSpacing + heights.secondLine);
        // The button's height depends on its font and padding, not on the length of its label, but
        // the label is passed because buttonSize computes both dimensions.
        heights.copyLine =
            2 * kCopyPadY +
            std::max(height(copySenderFont()), buttonSize(miniButtonFont(), openEmailText(), kMiniButtonPadX, kMiniButtonPadY).height());
        measured.emplace(language, heights);
    }
    return measured->second;
}
int firstLineHeight() { return rowHeights().firstLine; }
int secondLineHeight() { return rowHeights().secondLine; }
int rowCardHeight() { return rowHeights().rowCard; }
int copyLineHeight() { return rowHeights().copyLine; }

// Falls back to the address when the sender has no name; the result is empty if both are.
QString senderText(const AttachmentCatalogItem& item) {
    return QString::fromStdString(item.senderName.empty() ? item.senderAddress : item.senderName);
}
// An explicit label wins over the account's display name. With neither the text is empty.
QString accountText(const AttachmentCatalogEntry& entry) {
    if (!entry.accountLabel.isEmpty()) return entry.accountLabel;
    return entry.account ? QString::fromStdString(entry.account->displayName) : QString();
}

// The symbol points to a string literal, so the struct owns nothing and can be copied freely.
struct KindLook {
    const char* symbol;
    QColor tint;
};

KindLook kindLook(AttachmentCategory category, const QPalette& colors) {
    const bool dark = colorScheme(colors) == ColorScheme::dark;
    // There is no default branch: the last two categories break out to the plain document look
    // below, and a compiler that checks enum switches can point out a newly added category.
    switch (category) {
    case AttachmentCategory::images: return {"photo", dark ? QColor(191, 90, 242) : QColor(175, 82, 222)};
    case AttachmentCategory::documents: return {"doc.text", dark ? QColor(10, 132, 255) : QColor(0, 122, 255)};
    case AttachmentCategory::archives: return {"doc.zipper", systemOrange(colorScheme(colors))};
    case AttachmentCategory::all:
    case AttachmentCategory::other: break;
    }
    return {"doc", secondaryLabel(colors)};
}

// Cuts text that is too wide with an ellipsis at the right. It leaves its font and pen set on the
// painter, so a caller must set its own pen before drawing shapes; the save and restore in paint
// keep the changes from the next entry.
void drawText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, alignment | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
}

void paintBorderedButton(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, qreal radius,
                         const QPalette& colors) {
    // The half-pixel inset puts the centre of a one-pixel outline in the middle of the edge
    // pixels, so straight sides come out sharp and stay within the rectangle.
    paintRoundedRect(painter, QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius,
                     VelinTheme::elevatedSurface.resolve(colors), VelinTheme::strongHairline.resolve(colors), 1);
    drawText(painter, rect, text, font, primaryColor(colors, 0.85), Qt::AlignCenter);
}

// The part of a rounded rectangle that reaches past `clip` on the open sides, so consecutive
// lines paint one panel with rounded corners only at its ends.
void paintPanelPart(QPainter& painter, const QRect& clip, bool first, bool last, const QColor& fill) {
    // Twice the radius, 20 pixels, pushes the rounded corners of an open side well outside the
    // clip. A middle line is extended both ways and shows straight edges; a sole copy, both first
    // and last, is not extended and keeps all four corners.
    constexpr int overreach = 2 * static_cast<int>(kPanelRadius);
    QRectF shape(clip);
    if (!first) shape.setTop(shape.top() - overreach);
    if (!last) shape.setBottom(shape.bottom() + overreach);
    // The clip must be undone before returning, because the line's text and button are painted
    // next with the same painter.
    painter.save();
    painter.setClipRect(clip);
    paintRoundedRect(painter, shape, kPanelRadius, fill);
    painter.restore();
}

} // namespace

QString attachmentCopiesText(int duplicateCount) {
    const QString count = QString::number(duplicateCount);
    return L10n::shared().t(QStringLiteral("同内容 %1 封来源"), count);
}

// Must agree with the offsets in attachmentCatalogRowGeometry. With a copy line of 30, three
// copies take 6 + 30 + 6 = 42, then 30 + 6 = 36, then 30 + 6 + 8 = 44. A sole copy takes 6 + 30 +
// 14 = 50.
int attachmentCatalogEntryHeight(const AttachmentCatalogEntry& entry) {
    if (entry.kind == AttachmentCatalogEntry::Kind::row)
        return rowCardHeight() + (entry.isGroupExpanded ? kGapAbovePanel : kRowGap);
    return (entry.firstCopy ? kPanelPadY : 0) + copyLineHeight() + (entry.lastCopy ? kPanelPadY + kRowGap : kPanelSpacing);
}

// Works in the coordinates of entryRect. Rectangles that do not apply to an entry are left as they
// were default-constructed: a copy gets only panel, card and jumpButton, and a row gets no panel.
AttachmentCatalogRowGeometry attachmentCatalogRowGeometry(const AttachmentCatalogEntry& entry, const QRect& entryRect) {
    AttachmentCatalogRowGeometry geometry;
    if (entry.kind == AttachmentCatalogEntry::Kind::copy) {
        // The panel is indented on the left while its right edge stays in line with the cards.
        // Only the last copy gives up the row gap at its bottom; the others fill their entry to
        // the end so that neighbouring parts touch.
        geometry.panel = QRect(entryRect.left() + kPanelLeading, entryRect.top(), entryRect.width() - kPanelLeading,
                               entryRect.height() - (entry.lastCopy ? kRowGap : 0));
        const int top = entryRect.top() + (entry.firstCopy ? kPanelPadY : 0);
        geometry.card = QRect(geometry.panel.left(), top, geometry.panel.width(), copyLineHeight());
        const QSize button = buttonSize(miniButtonFont(), openEmailText(), kMiniButtonPadX, kMiniButtonPadY);
        // QRect::right() is the last pixel inside, left + width - 1, hence the + 1. For a card
        // from 32 with width 600, right() is 631; a button 80 wide starts at 631 - 14 - 80 + 1 =
        // 538 and ends at 617, leaving 14 pixels of padding.
        geometry.jumpButton = QRect(QPoint(geometry.card.right() - kCopyPadX - button.width() + 1,
                                           geometry.card.center().y() - button.height() / 2),
                                    button);
        return geometry;
    }
    geometry.card = QRect(entryRect.left(), entryRect.top(), entryRect.width(), rowCardHeight());
    const QRect inner = geometry.card.adjusted(kRowPaddingX, kRowPaddingY, -kRowPaddingX, -kRowPaddingY);
    geometry.tile = QRect(inner.left(), inner.center().y() - kTileSide / 2, kTileSide, kTileSide);

    const int middle = inner.center().y();
    // The buttons are laid out from the right edge inwards: jump, then save, then open. Each
    // depends on the one before it, so the order of these steps matters, and a longer translated
    // label takes its room from the text.
    geometry.jumpButton = QRect(inner.right() - kJumpSide + 1, middle - kJumpSide / 2, kJumpSide, kJumpSide);
    const QSize save = buttonSize(smallButtonFont(), saveText(), kSmallButtonPadX, kSmallButtonPadY);
    // No + 1 here, since left() is already the first pixel taken. With the jump button at 500 and
    // a width of 60, this one covers 434 to 493 and leaves 494 to 499 free.
    geometry.saveButton =
        QRect(QPoint(geometry.jumpButton.left() - kActionSpacing - save.width(), middle - save.height() / 2), save);
    const QSize open = buttonSize(smallButtonFont(), openText(), kSmallButtonPadX, kSmallButtonPadY);
    geometry.openButton =
        QRect(QPoint(geometry.saveButton.left() - kActionSpacing - open.width(), middle - open.height() / 2), open);

    // Otherwise the badge stays empty, which paintRow and editorEvent both read as no badge.
    if (entry.duplicateCount >= 2 && entry.canToggleGroup) {
        // The badge follows the file name and size, so this block repeats the text layout of
        // paintRow. A change to spacing, fonts or the order of the first line has to be made in
        // both.
        const int textLeft = geometry.tile.right() + 1 + kRowSpacing;
        const int textRight = geometry.openButton.left() - kRowSpacing;
        const int lineTop = middle - (firstLineHeight() + kLineSpacing + secondLineHeight()) / 2;
        const int capsule = width(capsuleFont(), QString::fromStdString(entry.item.formattedSize())) + 2 * kCapsulePadX;
        // Text width plus 3 before the chevron, 9 + 2 for the chevron and 7 of padding on each
        // side, so 28 more than the text.
        const int badge = width(badgeFont(), attachmentCopiesText(entry.duplicateCount)) + kBadgeInnerSpacing +
                          static_cast<int>(kChevronSize) + 2 + 2 * kCapsulePadX;
        // The name alone gives way when space is short. With 300 pixels of text area, a capsule of
        // 60 and a badge of 90, it gets 300 - 60 - 90 - 14 = 136, and the badge then ends exactly
        // at textRight.
        const int room = std::max(0, textRight - textLeft - capsule - badge - 2 * kFirstLineSpacing);
        const int name = std::min(room, width(filenameFont(), QString::fromStdString(entry.item.filename)));
        const int badgeHeight = height(badgeFont()) + 2 * kCapsulePadY;
        geometry.groupBadge = QRect(textLeft + name + kFirstLineSpacing + capsule + kFirstLineSpacing,
                                    lineTop + (firstLineHeight() - badgeHeight) / 2, badge, badgeHeight);
    }
    return geometry;
}

AttachmentCatalogRow::AttachmentCatalogRow(const AttachmentCatalogModel& model, Actions actions, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_actions(std::move(actions)) {}

// An index without an entry gets an invalid size. The width is taken from the option; the height
// depends on whether the group is expanded and on a copy's place in the panel, so it changes when
// those do.
QSize AttachmentCatalogRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const AttachmentCatalogEntry* entry = m_model.entry(index);
    if (!entry) return {};
    return {option.rect.width(), attachmentCatalogEntryHeight(*entry)};
}

// Draws the whole entry itself without calling the base class, so the style's own selection and
// focus look does not appear. The hover state is passed on for rows only.
void AttachmentCatalogRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const AttachmentCatalogEntry* entry = m_model.entry(index);
    if (!entry) return;
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (entry->kind == AttachmentCatalogEntry::Kind::row) {
        paintRow(*painter, *entry, option.rect, option.state.testFlag(QStyle::State_MouseOver), option.palette);
    } else {
        paintCopy(*painter, *entry, option.rect, option.palette);
    }
    painter->restore();
}

void AttachmentCatalogRow::paintRow(QPainter& painter, const AttachmentCatalogEntry& entry, const QRect& rect,
                                    bool hovered, const QPalette& colors) const {
    const AttachmentCatalogRowGeometry geometry = attachmentCatalogRowGeometry(entry, rect);
    // A valid m_accent overrides the palette's accent, both for the hover outline and for the
    // copies badge.
    const QColor accent = m_accent.isValid() ? m_accent : accentColor(colors);
    paintRoundedRect(painter, QRectF(geometry.card).adjusted(0.5, 0.5, -0.5, -0.5), kRowRadius,
                     materialFill(Material::regular, colors),
                     hovered ? withOpacity(accent, 0.32) : VelinTheme::hairline.resolve(colors), 1);

    const KindLook look = kindLook(entry.item.category(), colors);
    paintRoundedRect(painter, geometry.tile, kTileRadius, withOpacity(look.tint, 0.13));
    SystemSymbol::draw(painter, geometry.tile, look.symbol, kTileSymbolSize, look.tint);

    const QRect inner = geometry.card.adjusted(kRowPaddingX, kRowPaddingY, -kRowPaddingX, -kRowPaddingY);
    const int textLeft = geometry.tile.right() + 1 + kRowSpacing;
    const int textRight = geometry.openButton.left() - kRowSpacing;
    const int lineTop = inner.center().y() - (firstLineHeight() + kLineSpacing + secondLineHeight()) / 2;

    // First line: name, size, copies badge.
    const QString size = QString::fromStdString(entry.item.formattedSize());
    const int capsule = width(capsuleFont(), size) + 2 * kCapsulePadX;
    // Includes the spacing before the badge, so a row without one gives that space back to the
    // name. In the example of 136 above this is 97, and 300 - 60 - 7 - 97 again yields 136.
    const int badgeWidth = geometry.groupBadge.isEmpty() ? 0 : geometry.groupBadge.width() + kFirstLineSpacing;
    const QString filename = QString::fromStdString(entry.item.filename);
    const int nameRoom = std::max(0, textRight - textLeft - capsule - kFirstLineSpacing - badgeWidth);
    const int nameWidth = std::min(nameRoom, width(filenameFont(), filename));
    drawText(painter, QRect(textLeft, lineTop, nameWidth, firstLineHeight()), filename, filenameFont(), primaryColor(colors));
    const int capsuleHeight = height(capsuleFont()) + 2 * kCapsulePadY;
    const QRect capsuleRect(textLeft + nameWidth + kFirstLineSpacing, lineTop + (firstLineHeight() - capsuleHeight) / 2,
                            capsule, capsuleHeight);
    paintCapsule(painter, capsuleRect, VelinTheme::subtleFill.resolve(colors));
    drawText(painter, capsuleRect, size, capsuleFont(), secondaryLabel(colors), Qt::AlignCenter);
    if (!geometry.groupBadge.isEmpty()) {
        paintCapsule(painter, geometry.groupBadge, withOpacity(accent, 0.12));
        const QRect badgeInner = geometry.groupBadge.adjusted(kCapsulePadX, 0, -kCapsulePadX, 0);
        const QString count = attachmentCopiesText(entry.duplicateCount);
        drawText(painter, badgeInner, count, badgeFont(), accent);
        // The chevron box is 11 pixels wide and ends on the inner right edge;
        // attachmentCatalogRowGeometry reserved this space beside the count, so the two do not
        // overlap.
        const QRect chevron(badgeInner.right() - static_cast<int>(kChevronSize) - 1, badgeInner.top(),
                            static_cast<int>(kChevronSize) + 2, badgeInner.height());
        SystemSymbol::draw(painter, chevron, entry.isGroupExpanded ? "chevron.up" : "chevron.down", kChevronSize, accent);
    }

    // Second line: account chip, sender · subject, date at the end.
    const int secondTop = lineTop + firstLineHeight() + kLineSpacing;
    // x is the left edge of the next piece. The chip, sender, dot and subject each move it on,
    // while the date is fixed at the right end.
    int x = textLeft;
    if (entry.account) {
        const QString label = accountText(entry);
        const QColor color = swiftUIColor(entry.account->color);
        const int chipHeight = height(chipFont()) + 3;
        const int chipWidth = 2 * kChipPadX + static_cast<int>(kChipDot) + 4 + width(chipFont(), label);
        // On a narrow row the chip shrinks to the space left, down to zero, rather than running
        // under the buttons.
        const QRect chip(x, secondTop + (secondLineHeight() - chipHeight) / 2, std::min(chipWidth, std::max(0, textRight - x)),
                         chipHeight);
        paintCapsule(painter, chip, withOpacity(color, 0.1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // center() gives a whole pixel row; adding 0.5 moves to the middle of that row, so the 6.5
        // pixel dot is centred on it.
        painter.drawEllipse(QRectF(chip.left() + kChipPadX, chip.center().y() - kChipDot / 2 + 0.5, kChipDot, kChipDot));
        drawText(painter, chip.adjusted(kChipPadX + static_cast<int>(kChipDot) + 4, 0, -kChipPadX, 0), label, chipFont(),
                 secondaryLabel(colors));
        x = chip.right() + 1 + kSecondLineSpacing;
    }
    const QString date = MailDateFormatter::shortRelative(entry.item.messageDate);
    const int dateWidth = width(dateFont(), date);
    const QRect dateRect(textRight - dateWidth, secondTop, dateWidth, secondLineHeight());
    drawText(painter, dateRect, date, dateFont(), tertiaryLabel(colors), Qt::AlignRight | Qt::AlignVCenter);
    // The date has been placed first and keeps its full width; the sender takes what it needs of
    // the rest, and the subject gets the remainder.
    const int room = std::max(0, dateRect.left() - kSecondLineSpacing - x);
    const QString sender = senderText(entry.item);
    const int senderWidth = std::min(room, width(senderFont(), sender));
    drawText(painter, QRect(x, secondTop, senderWidth, secondLineHeight()), sender, senderFont(), secondaryLabel(colors));
    x += senderWidth + kSecondLineSpacing;
    const QString dot = QStringLiteral("·");
    const int dotWidth = width(subjectFont(), dot);
    // Skips the dot and subject once the sender has used up the line. With x at 200 and the date
    // at 300, room is 94; a sender of 150 is cut to 94 and x becomes 300, so the dot no longer
    // fits.
    if (x + dotWidth <= dateRect.left()) {
        drawText(painter, QRect(x, secondTop, dotWidth, secondLineHeight()), dot, subjectFont(), quaternaryLabel(colors));
        x += dotWidth + kSecondLineSpacing;
        drawText(painter, QRect(x, secondTop, std::max(0, dateRect.left() - kSecondLineSpacing - x), secondLineHeight()),
                 QString::fromStdString(entry.item.messageSubject), subjectFont(), tertiaryLabel(colors));
    }

    // Actions.
    paintBorderedButton(painter, geometry.openButton, openText(), smallButtonFont(), kSmallButtonRadius, colors);
    paintBorderedButton(painter, geometry.saveButton, saveText(), smallButtonFont(), kSmallButtonRadius, colors);
    // Hover applies to the entry as a whole, not to the pointer being on the button. The disc is
    // painted before the symbol so that it lies beneath it.
    if (hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelinTheme::subtleFill.resolve(colors));
        painter.drawEllipse(geometry.jumpButton);
    }
    SystemSymbol::draw(painter, geometry.jumpButton, "arrow.uturn.right.circle", kJumpSymbolSize, secondaryLabel(colors));
}

void AttachmentCatalogRow::paintCopy(QPainter& painter, const AttachmentCatalogEntry& entry, const QRect& rect,
                                     const QPalette& colors) const {
    const AttachmentCatalogRowGeometry geometry = attachmentCatalogRowGeometry(entry, rect);
    // The background fills the entry's share of the panel, including padding and spacing, and must
    // come before the contents, which are set out in the smaller card.
    paintPanelPart(painter, geometry.panel, entry.firstCopy, entry.lastCopy,
                   withOpacity(VelinTheme::subtleFill.resolve(colors), 0.45));

    const QRect line = geometry.card.adjusted(kCopyPadX, kCopyPadY, -kCopyPadX, -kCopyPadY);
    int x = line.left();
    if (entry.account) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(swiftUIColor(entry.account->color));
        painter.drawEllipse(QRect(x, line.center().y() - kCopyDot / 2, kCopyDot, kCopyDot));
        x += kCopyDot + kCopySpacing;
    }
    // Dot and label are independent, and x moves on only for what is drawn. Unlike a row, a copy
    // does not fall back to the account's display name, so an entry without a label shows the dot
    // alone.
    if (!entry.accountLabel.isEmpty()) {
        const int chipHeight = height(copyLabelFont()) + 3;
        const QRect chip(x, line.center().y() - chipHeight / 2, width(copyLabelFont(), entry.accountLabel) + 2 * kChipPadX,
                         chipHeight);
        paintCapsule(painter, chip, VelinTheme::subtleFill.resolve(colors));
        drawText(painter, chip, entry.accountLabel, copyLabelFont(), secondaryLabel(colors), Qt::AlignCenter);
        x = chip.right() + 1 + kCopySpacing;
    }
    const QString date = MailDateFormatter::shortRelative(entry.item.messageDate);
    const int dateWidth = width(copyDateFont(), date);
    // The date ends 8 pixels before the button, so a wider translated button label moves it left
    // and narrows the sender and subject.
    const QRect dateRect(geometry.jumpButton.left() - kCopySpacing - dateWidth, line.top(), dateWidth, line.height());
    drawText(painter, dateRect, date, copyDateFont(), tertiaryLabel(colors), Qt::AlignRight | Qt::AlignVCenter);
    const int room = std::max(0, dateRect.left() - kCopySpacing - x);
    const QString sender = senderText(entry.item);
    const int senderWidth = std::min(room, width(copySenderFont(), sender));
    drawText(painter, QRect(x, line.top(), senderWidth, line.height()), sender, copySenderFont(), secondaryLabel(colors));
    x += senderWidth + kCopySpacing;
    const QString dot = QStringLiteral("·");
    const int dotWidth = width(copySubjectFont(), dot);
    // The same fit test as in paintRow: if the sender was cut to the available room, x has reached
    // the date and the subject is dropped.
    if (x + dotWidth <= dateRect.left()) {
        drawText(painter, QRect(x, line.top(), dotWidth, line.height()), dot, copySubjectFont(), quaternaryLabel(colors));
        x += dotWidth + kCopySpacing;
        drawText(painter, QRect(x, line.top(), std::max(0, dateRect.left() - kCopySpacing - x), line.height()),
                 QString::fromStdString(entry.item.messageSubject), copySubjectFont(), primaryColor(colors));
    }
    paintBorderedButton(painter, geometry.jumpButton, openEmailText(), miniButtonFont(), kMiniButtonRadius, colors);
}

// Acts when the left button is released, judged by the release position alone. Returning true
// marks the event as handled; false leaves it to the view.
bool AttachmentCatalogRow::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    // The cast holds because the type was checked above: a MouseButtonRelease event is a
    // QMouseEvent.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const AttachmentCatalogEntry* shown = m_model.entry(index);
    if (!shown) return false;
    // A copy: the actions may rebuild the model and drop the entry.
    const AttachmentCatalogEntry entry = *shown;
    // Uses the copied entry and the same rectangle that paint receives, so the hit areas match the
    // drawn buttons.
    const AttachmentCatalogRowGeometry geometry = attachmentCatalogRowGeometry(entry, option.rect);
    const QPoint at = mouse->position().toPoint();
    // Tested before the kind is looked at, since rows and copies both have this button. A hit
    // counts as handled even if no callback is set.
    if (geometry.jumpButton.contains(at)) {
        if (m_actions.jumpToMessage) m_actions.jumpToMessage(entry.item);
        return true;
    }
    // The remaining targets exist on rows only; their rectangles were not filled in for a copy.
    if (entry.kind == AttachmentCatalogEntry::Kind::copy) return false;
    if (geometry.openButton.contains(at)) {
        if (m_actions.open) m_actions.open(entry.item);
        return true;
    }
    if (geometry.saveButton.contains(at)) {
        if (m_actions.save) m_actions.save(entry.item);
        return true;
    }
    if (!geometry.groupBadge.isEmpty() && geometry.groupBadge.contains(at)) {
        // Only the group id is passed on. Expanding or collapsing changes the entry heights, so
        // whoever handles this must have the list laid out again.
        if (m_actions.toggleGroup) m_actions.toggleGroup(entry.groupId);
        return true;
    }
    return false;
}

bool AttachmentCatalogRow::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    const AttachmentCatalogEntry* entry = m_model.entry(index);
    // The entry is checked for null before its geometry is computed, so the order of these
    // conditions matters. Only a row's jump button needs the tooltip, as it is a bare symbol; a
    // copy's button spells out its action. Everything else goes to the base class.
    if (event->type() == QEvent::ToolTip && entry && entry->kind == AttachmentCatalogEntry::Kind::row &&
        attachmentCatalogRowGeometry(*entry, option.rect).jumpButton.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), jumpHelpText(), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace tessary
