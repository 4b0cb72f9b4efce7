/*
 * Measures, lays out, hit-tests and paints a message card as plain functions, with no lasting
 * widget per row. messageCardContent settles the texts and switches, layoutMessageCard turns them
 * into rectangles, and paintMessageCard and MessageCardGeometry::hitTest both read those
 * rectangles, so what is seen and what is clicked agree. messageCardHeight adds up the same parts
 * on its own, from a width alone, and must stay in step with the layout. The row, content and
 * geometry given to the painter have to describe the same message state, because a non-empty
 * rectangle is its sign that an optional value is set.
 */
#include "Views/MessageList/MessageCardRow.h"

#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "MIME/HTMLText.h"
#include "Providers/ProviderCatalog.h"
#include "ViewModels/LocalizedNames.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/HighlightedSearchText.h"
#include "Views/DesignSystem/SenderAvatarView.h"
#include "Views/DesignSystem/SmartHighlightPill.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/MessageListTexts.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tessary {

namespace {

// Card
constexpr double kInsetH = 8;
// Applied above and below the content, so the compact density saves 2 * (9 - 6) = 6 units of card
// height before its tighter column spacing is counted.
constexpr double kInsetVComfortable = 9;
constexpr double kInsetVCompact = 6;
constexpr double kLeadingSpacing = 8;
constexpr double kBorderWidth = 0.75;
// Leading element
constexpr double kTickSymbol = 16;
// The space reserved and the click target; the tick symbol inside it is drawn at size 16.
constexpr QSizeF kTickFrame{22, 34};
constexpr double kAvatarStackSpacing = 5;
// Larger than the dot painted in its middle, which measures 6.5, so that the dot is easier to hit.
constexpr QSizeF kUnreadDotFrame{10, 18};
constexpr double kUnreadDotTop = 7;
constexpr double kUnreadDot = 6.5;
constexpr double kAvatarSize = 32;
constexpr double kAvatarTop = 1;
constexpr double kMarkerColumnWidth = 18;
// Shared by the read marker and the star below it: each gets an 18 by 17 target around a much
// smaller drawing.
constexpr QSizeF kMarkerFrame{18, 17};
constexpr double kMarkerSpacingComfortable = 4;
constexpr double kMarkerSpacingCompact = 2;
constexpr double kMarkerColumnTop = 1;
constexpr double kReadMarker = 7.5;
constexpr double kReadRingWidth = 1.2;
constexpr double kMarkerStar = 10.5;
constexpr double kMarkerPressScale = 0.84;
// Main column
constexpr double kColumnSpacingComfortable = 3;
constexpr double kColumnSpacingCompact = 2;
// Fixed, with texts, marks and hover buttons centred in it. A star, an attachment or the hover
// actions can therefore come and go without changing the height of the row.
constexpr double kTitleRowHeight = 18;
constexpr double kTitleSpacing = 5;
constexpr double kTitleFont = 13;
constexpr double kCapsuleFont = 9.5;
constexpr double kCapsuleInsetH = 4.5;
constexpr double kCapsuleInsetV = 0.5;
// Keeps the title clear of the cluster and, in the second row, the text clear of the account
// badge.
constexpr double kClusterMinGap = 4;
constexpr double kClusterSpacing = 4.5;
constexpr double kLabelDot = 6;
constexpr double kBellSymbol = 9;
constexpr double kNoteSymbol = 9.5;
constexpr double kClipSymbol = 10;
constexpr double kStarMarkSymbol = 10;
constexpr double kDateFont = 10.5;
constexpr double kSecondRowSpacing = 6;
constexpr double kSecondFont = 12;
constexpr double kBadgeDot = 4.5;
constexpr double kBadgeSpacing = 3.5;
constexpr double kBadgeFont = 9.5;
// Includes the dot and its gap, which leaves 132 - 4.5 - 3.5 = 124 for the text of the badge.
constexpr double kBadgeMaxWidth = 132;
constexpr double kPreviewFont = 11.5;
// Used by previewExtent and drawPreview alike; if the two differed, the painted lines would no
// longer fit the measured rectangle.
constexpr double kPreviewLineSpacing = 1.5;
constexpr double kChipTop = 2;
constexpr double kChipSymbol = 9.5;
constexpr double kChipFont = 10.5;
constexpr double kChipSpacing = 4;
constexpr double kChipInsetH = 7;
constexpr double kChipInsetV = 2.5;
constexpr double kPillTop = 2;
// Hover quick actions
constexpr double kQuickActionSize = 19;
constexpr double kQuickActionSpacing = 2;
constexpr double kQuickSymbolRatio = 0.47;
constexpr double kQuickCorner = 6;
constexpr double kEditFont = 10.5;
constexpr double kEditInsetH = 5;
constexpr double kEditInsetV = 1.5;
// Drag preview
constexpr double kDragInsetH = 11;
constexpr double kDragInsetV = 7;
constexpr double kDragSpacing = 6;
constexpr double kDragFont = 12;
constexpr double kDragTextMax = 220;
constexpr double kDragCorner = 8;

FontDesign monoOrDefault(VisualVibe vibe) {
    return vibe == VisualVibe::cyberMono ? FontDesign::monospaced : FontDesign::standard;
}

// Reading a message changes only the weight, and with it the natural width of the title, which
// layoutMessageCard measures to place the thread capsule. The painter must use this same font.
QFont titleFont(const MessageRowInputs& row) {
    return systemFont(kTitleFont, row.message->isRead ? QFont::Medium : QFont::DemiBold,
                      listFontDesign(row.vibe));
}
// Takes bare values so that messageCardHeight, which has no row at hand, measures with the very
// font that the layout and the painter use.
QFont secondFont(bool isRead, VisualVibe vibe) {
    return systemFont(kSecondFont, isRead ? QFont::Normal : QFont::Medium, listFontDesign(vibe));
}
QFont secondFont(const MessageRowInputs& row) { return secondFont(row.message->isRead, row.vibe); }
QFont previewFont(VisualVibe vibe) { return systemFont(kPreviewFont, QFont::Normal, monoOrDefault(vibe)); }
QFont previewFont(const MessageRowInputs& row) { return previewFont(row.vibe); }
QFont capsuleFont() { return systemFont(kCapsuleFont, QFont::DemiBold, FontDesign::rounded); }
QFont dateFont() { return systemFont(kDateFont); }
QFont badgeFont(const MessageRowInputs& row) { return systemFont(kBadgeFont, QFont::Medium, monoOrDefault(row.vibe)); }
QFont chipFont() { return systemFont(kChipFont, QFont::Medium); }
QFont editFont() { return systemFont(kEditFont, QFont::DemiBold); }

double insetV(ListDensity density) { return density == ListDensity::compact ? kInsetVCompact : kInsetVComfortable; }
double insetV(const MessageRowInputs& row) { return insetV(row.density); }
double columnSpacing(ListDensity density) {
    return density == ListDensity::compact ? kColumnSpacingCompact : kColumnSpacingComfortable;
}
double columnSpacing(const MessageRowInputs& row) { return columnSpacing(row.density); }

QString dateText(const MailMessage& message) { return MailDateFormatter::shortRelative(message.date); }

// The line height of the symbol font stands in for the width of a symbol, so room can be reserved
// without measuring the glyph.
double symbolSide(double size) { return QFontMetricsF(SystemSymbol::font(size)).height(); }

// The three variants exclude each other, and selection mode wins. With an avatar the size is 10 +
// 5 + 32 = 47 wide and max(7 + 18, 1 + 32) = 33 high. The marker column is 18 wide and 1 + 2 * 17
// + 4 = 39 high, or 37 when compact. A card is never lower than this height plus its insets, and
// the width decides how much is left for the text column.
QSizeF leadingSize(bool isSelectionMode, bool showAvatar, ListDensity density) {
    if (isSelectionMode)
        return kTickFrame;
    if (showAvatar)
        return {kUnreadDotFrame.width() + kAvatarStackSpacing + kAvatarSize,
                std::max(kUnreadDotTop + kUnreadDotFrame.height(), kAvatarTop + kAvatarSize)};
    const double spacing = density == ListDensity::compact ? kMarkerSpacingCompact : kMarkerSpacingComfortable;
    return {kMarkerColumnWidth, kMarkerColumnTop + 2 * kMarkerFrame.height() + spacing};
}
QSizeF leadingSize(const MessageRowInputs& row) { return leadingSize(row.isSelectionMode, row.showAvatar, row.density); }

// The compact pill drawn by the shared pill itself, kept per highlight and palette.
QPixmap pillPixmap(const SmartHighlight& highlight, const QPalette& palette) {
    // The picture is painted with the palette, so two of its colours are part of the key: after a
    // change of theme the lookup misses and the pill is drawn anew.
    const QString key = QStringLiteral("tessary-card-pill:") + QString::fromStdString(highlight.id) + QLatin1Char(':') +
                        palette.color(QPalette::Window).name() + palette.color(QPalette::Highlight).name();
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // The widget exists only to be grabbed, and its callback does nothing. A click on the painted
    // pill is reported by hitTest as CardArea::smartPill instead.
    SmartHighlightPill pill(highlight, true, {}, [](const QString&, const QString&) {});
    pill.setPalette(palette);
    // Lets the fill of the card show wherever the pill itself paints nothing.
    pill.setAttribute(Qt::WA_TranslucentBackground);
    pill.adjustSize();
    pixmap = pill.grab();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// The size of a pixmap counts device pixels, while the layout works in logical units: 120 by 40
// pixels at a ratio of 2 take up 60 by 20 on the card.
QSizeF pillSize(const SmartHighlight& highlight, const QPalette& palette) {
    const QPixmap pixmap = pillPixmap(highlight, palette);
    return QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
}

QPixmap avatarPixmap(const MessageRowInputs& row, const QColor& accountColor, const QPalette& palette, qreal dpr) {
    const bool emphasize = !row.message->isRead;
    const QString initials = QString::fromStdString(row.message->from.initials());
    // The read state is in the key because it sets the emphasis, and the device ratio because a
    // picture made for one screen would look blurred or be scaled on another.
    const QString key = QStringLiteral("tessary-card-avatar:") + initials + QLatin1Char(':') + accountColor.name() +
                        (emphasize ? QStringLiteral(":e:") : QStringLiteral(":p:")) +
                        palette.color(QPalette::WindowText).name() + QString::number(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    SenderAvatarView avatar(row.message->from, accountColor, kAvatarSize, row.showAccountOrigin, emphasize);
    avatar.setPalette(palette);
    avatar.setAttribute(Qt::WA_TranslucentBackground);
    // Sized in device pixels and then told its ratio: at a ratio of 2 a widget 32 units wide gets
    // 64 pixels and still covers 32 units on the card.
    pixmap = QPixmap((QSizeF(avatar.size()) * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so pixels the avatar doesn't cover keep
    // the transparent fill.
    avatar.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// The lines the preview takes and their height. Lines are measured as laid out: a CJK fallback
// font makes a line taller than the list font's own height.
struct PreviewExtent {
    int lines = 0;
    double height = 0;
};
// Runs a real text layout of at most maxLines lines and sums their heights. Two lines of 16 give
// 16 + 1.5 + 16 = 33.5, rounded up to 34. Empty text, no allowed lines or no width give zero lines
// and zero height. The wrap mode has to match drawPreview, which paints into the rectangle
// measured here.
PreviewExtent previewExtent(const QString& text, const QFont& font, double width, int maxLines) {
    PreviewExtent extent;
    if (text.isEmpty() || maxLines <= 0 || width <= 0)
        return extent;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (extent.lines < maxLines) {
        QTextLine line = layout.createLine();
        // An invalid line means that the text is used up, so a short text counts fewer lines than
        // allowed.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        extent.height += (extent.lines > 0 ? kPreviewLineSpacing : 0) + line.height();
        ++extent.lines;
    }
    layout.endLayout();
    extent.height = std::ceil(extent.height);
    return extent;
}

// Lays the text out again, this time with the search hits formatted, and paints it line by line.
// The painter passes the line count that layoutMessageCard measured as maxLines, so no more lines
// are drawn than the rectangle has room for, and the clip holds back whatever still reaches past
// it.
void drawPreview(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                 const QString& query, const QColor& highlight, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    if (!query.isEmpty())
        layout.setFormats(highlightedSearchText(text, query, highlight).formats);
    const QFontMetricsF metrics(font);
    layout.beginLayout();
    double y = 0;
    std::vector<QTextLine> lines;
    while (int(lines.size()) < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, y));
        y += line.height() + kPreviewLineSpacing;
        lines.push_back(line);
    }
    layout.endLayout();
    painter.setPen(color);
    painter.save();
    painter.setClipRect(rect);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QTextLine& line = lines[i];
        const bool last = i + 1 == lines.size();
        // With 100 characters and a last line that starts at 60 and holds 30, the line ends at 90,
        // so text is left over. A QTextLine has no ellipsis of its own, which is why everything
        // from position 60 on is then elided to the width and drawn as plain text in place of that
        // line.
        const bool cut = last && line.textStart() + line.textLength() < text.size();
        if (!cut) {
            line.draw(&painter, rect.topLeft());
            continue;
        }
        // The last shown line ends in an ellipsis when text is left over.
        const QString rest = text.mid(line.textStart());
        painter.setFont(font);
        painter.drawText(QRectF(rect.left(), rect.top() + line.y(), rect.width(), line.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(rest, Qt::ElideRight, rect.width()));
    }
    painter.restore();
}

QColor orange(const QPalette& palette) { return systemOrange(colorScheme(palette)); }

// The pressed form shrinks around the centre of the rectangle. Without the moves before and after
// the scaling the symbol would also slide towards the painter's origin.
void drawSymbol(QPainter& painter, const QRectF& rect, const char* name, double size, const QColor& color,
                bool pressed = false, double pressScale = 1) {
    if (pressed) {
        painter.save();
        painter.translate(rect.center());
        painter.scale(pressScale, pressScale);
        painter.translate(-rect.center());
        SystemSymbol::draw(painter, rect, name, size, color);
        painter.restore();
        return;
    }
    SystemSymbol::draw(painter, rect, name, size, color);
}

// The star shows the present state, while the envelope shows what a click leads to: an open one
// for an unread message. hoverEdit has no symbol, as it is painted as text, and falls to the empty
// default.
const char* hoverSymbol(const MessageRowInputs& row, CardArea area) {
    switch (area) {
    case CardArea::hoverStar:
        return row.message->isStarred ? "star.fill" : "star";
    case CardArea::hoverArchive:
        return "archivebox";
    case CardArea::hoverRead:
        return row.message->isRead ? "envelope.badge" : "envelope.open";
    case CardArea::hoverDelete:
        return "trash";
    default:
        return "";
    }
}

// While a search is in effect, outside selection mode.
bool showsCorrespondenceChip(const MessageRowInputs& row) {
    // Trimming makes a query of blanks count as no search. The content and the height inputs both
    // ask this function, so the chip is counted in the height exactly when it is laid out.
    return !row.searchQuery.trimmed().isEmpty() && !row.isSelectionMode;
}

} // namespace

// The base value of a vibe counts only up to 9: aurora's 13, sakuraCream's 14 and amberSunset's 11
// all come out as 9, while swiss keeps 6, warmPaper 8 and cyberMono 4.
double cardCornerRadius(VisualVibe vibe) {
    double base = 9;
    switch (vibe) {
    case VisualVibe::swiss:
        base = 6;
        break;
    case VisualVibe::aurora:
        base = 13;
        break;
    case VisualVibe::warmPaper:
        base = 8;
        break;
    case VisualVibe::cyberMono:
        base = 4;
        break;
    case VisualVibe::inkBamboo:
        base = 9;
        break;
    case VisualVibe::sakuraCream:
        base = 14;
        break;
    case VisualVibe::amberSunset:
        base = 11;
        break;
    case VisualVibe::oceanMidnight:
        base = 9;
        break;
    }
    return std::min(base, 9.0);
}

MessageCardContent messageCardContent(const MessageRowInputs& row, bool isHovered, QString previewText) {
    MessageCardContent content;
    // A non-empty label of the row's own wins, then the short badge of the account's provider.
    // With neither, the optional stays unset and the layout reserves no badge.
    if (row.accountBadgeLabel && !row.accountBadgeLabel->isEmpty())
        content.displayAccountBadge = *row.accountBadgeLabel;
    else if (row.account)
        content.displayAccountBadge = QString::fromStdString(ProviderCatalog::preset(row.account->providerId).shortBadge);
    content.accountColor = swiftUIColor(row.account ? row.account->color : AccountColor::blue);
    // In selection mode only the tick counts, so the message that is open in the list doesn't look
    // checked.
    content.highlighted = row.isChecked || (row.isSelected && !row.isSelectionMode);
    const EmailAddress& from = row.message->from;
    // A missing name and an empty one are treated alike: the address takes its place, so the
    // sender line doesn't go blank for want of a name.
    content.senderText = from.name && !from.name->empty() ? QString::fromStdString(*from.name)
                                                          : QString::fromStdString(from.address);
    const QString subject = QString::fromStdString(row.message->subject);
    content.titleText = row.subjectFirst ? subject : content.senderText;
    content.secondLineText = row.subjectFirst ? content.senderText : subject;
    content.previewText = std::move(previewText);
    content.showsChip = showsCorrespondenceChip(row);
    content.chipText = row.threadCount >= 2 ? ListText::chipThread.with(row.threadCount)
                                            : ListText::chipCorrespondence.text();
    content.showsHoverActions = isHovered && !row.isSelectionMode;
    return content;
}

// Lists the buttons from left to right. Star and read are offered only next to an avatar, because
// without one the marker column already holds both controls. A message in the archive or the trash
// gets no archive button, and delete comes last in any case, so it sits at the trailing edge.
std::vector<CardArea> hoverActions(const MessageRowInputs& row) {
    std::vector<CardArea> actions;
    if (row.canResumeDraft)
        actions.push_back(CardArea::hoverEdit);
    if (row.showAvatar)
        actions.push_back(CardArea::hoverStar);
    if (row.message->folderRole != FolderRole::archive && row.message->folderRole != FolderRole::trash)
        actions.push_back(CardArea::hoverArchive);
    if (row.showAvatar)
        actions.push_back(CardArea::hoverRead);
    actions.push_back(CardArea::hoverDelete);
    return actions;
}

// Texts for toggles name what a click will do, not the present state. Areas without a case give an
// empty string, and so does a label dot when the message has no label.
QString cardTooltip(const MessageRowInputs& row, CardArea area) {
    const L10n& l10n = L10n::shared();
    switch (area) {
    case CardArea::readMarker:
        return row.message->isRead ? ListText::markUnreadTip.text() : ListText::markReadTip.text();
    case CardArea::starControl:
        return row.message->isStarred ? ListText::removeStarTip.text() : ListText::addStarTip.text();
    case CardArea::correspondenceChip:
        return ListText::chipTooltip.text();
    case CardArea::labelDot:
        return row.message->colorLabel
                   ? L10n::shared().t(QStringLiteral("标签：%1"), localizedName(*row.message->colorLabel))
                   : QString();
    case CardArea::reminderBell:
        return L10n::shared().t(QStringLiteral("已设待办提醒"));
    case CardArea::noteMark:
        return L10n::shared().t(QStringLiteral("含私人备忘"));
    case CardArea::hoverEdit:
        return ListText::resumeDraftTip.text();
    case CardArea::hoverStar:
        return row.message->isStarred ? l10n.t(QStringLiteral("取消星标 (⌘⇧L)"))
                                      : l10n.t(QStringLiteral("添加星标 (⌘⇧L)"));
    case CardArea::hoverArchive:
        return ListText::hoverArchiveTip.text();
    case CardArea::hoverRead:
        return row.message->isRead ? ListText::hoverMarkUnreadTip.text() : ListText::hoverMarkReadTip.text();
    case CardArea::hoverDelete:
        return ListText::hoverDeleteTip.text();
    default:
        return {};
    }
}

// Gathers what the height depends on. Stars, dates and attachments are absent because the title
// row has a fixed height; the read state and the vibe are here because they choose the font of the
// second line. Anything new that can make a card taller has to be added here, in messageCardHeight
// and in layoutMessageCard.
MessageCardHeightInputs messageCardHeightInputs(const MessageRowInputs& row, const QString& previewText) {
    return {.isSelectionMode = row.isSelectionMode,
            .showAvatar = row.showAvatar,
            .density = row.density,
            .isRead = row.message->isRead,
            .vibe = row.vibe,
            .previewLines = row.previewLines,
            .previewText = previewText,
            .showsChip = showsCorrespondenceChip(row),
            .smartHighlight = row.primarySmartHighlight};
}

// Adds up the text column from top to bottom and takes the taller of it and the leading element.
// For a row 400 wide with an avatar the column is 400 - 16 - 47 - 8 = 329 wide, the same width the
// layout arrives at; a different width would wrap the preview differently and give the wrong
// height.
double messageCardHeight(const MessageCardHeightInputs& inputs, double rowWidth) {
    const QSizeF leading = leadingSize(inputs.isSelectionMode, inputs.showAvatar, inputs.density);
    const double columnWidth = rowWidth - 2 * kInsetH - leading.width() - kLeadingSpacing;
    const double spacing = columnSpacing(inputs.density);
    double column = kTitleRowHeight + spacing + std::ceil(QFontMetricsF(secondFont(inputs.isRead, inputs.vibe)).height());
    if (inputs.previewLines > 0 && !inputs.previewText.isEmpty()) {
        column += spacing +
                  previewExtent(inputs.previewText, previewFont(inputs.vibe), columnWidth, inputs.previewLines).height;
    }
    if (inputs.showsChip)
        column += spacing + kChipTop + QFontMetricsF(chipFont()).height() + 2 * kChipInsetV;
    // Measured with the default palette, as in layoutMessageCard, since the height is computed
    // without access to the widget's palette.
    if (inputs.smartHighlight)
        column += spacing + kPillTop + pillSize(*inputs.smartHighlight, QPalette()).height();
    // Font heights can be fractions, so the sum is rounded up: a row may be a little too tall but
    // doesn't cut its content.
    return std::ceil(std::max(leading.height(), column) + 2 * insetV(inputs.density));
}

double messageCardHeight(const MessageRowInputs& row, const MessageCardContent& content, double rowWidth) {
    MessageCardHeightInputs inputs = messageCardHeightInputs(row, content.previewText);
    // The content has the last word on the chip, because the layout goes by it as well.
    inputs.showsChip = content.showsChip;
    return messageCardHeight(inputs, rowWidth);
}

// Places the parts from top to bottom, with y as the running edge, in the coordinates of rowRect.
// Parts that don't apply keep their default empty rectangle, which the painter and hitTest take as
// absent. rowRect should have the height that messageCardHeight gives for its width, as nothing
// here shrinks the parts to fit a lower row.
MessageCardGeometry layoutMessageCard(const MessageRowInputs& row, const MessageCardContent& content,
                                      const QRectF& rowRect) {
    MessageCardGeometry g;
    g.card = rowRect;
    const QRectF inner = rowRect.adjusted(kInsetH, insetV(row), -kInsetH, -insetV(row));
    const QSizeF leading = leadingSize(row);
    g.leading = QRectF(inner.topLeft(), leading);
    const QPointF origin = g.leading.topLeft();
    // Only the rectangles of one variant are filled, in the same order of precedence as in
    // leadingSize.
    if (row.isSelectionMode) {
        g.tickCircle = g.leading;
    } else if (row.showAvatar) {
        g.unreadDot = QRectF(origin + QPointF(0, kUnreadDotTop), kUnreadDotFrame);
        g.avatar = QRectF(origin + QPointF(kUnreadDotFrame.width() + kAvatarStackSpacing, kAvatarTop),
                          QSizeF(kAvatarSize, kAvatarSize));
    } else {
        const double spacing = row.density == ListDensity::compact ? kMarkerSpacingCompact : kMarkerSpacingComfortable;
        g.readMarker = QRectF(origin + QPointF(0, kMarkerColumnTop), kMarkerFrame);
        g.starControl = QRectF(g.readMarker.bottomLeft() + QPointF(0, spacing), kMarkerFrame);
    }

    const double left = g.leading.right() + kLeadingSpacing;
    // A very narrow row would make this negative; at 0 the preview is dropped by previewExtent and
    // the text rectangles stay empty.
    const double width = std::max(0.0, inner.right() - left);
    const double spacing = columnSpacing(row);
    double y = inner.top();

    // Title row: the cluster at the trailing edge, then the title and its thread count.
    g.titleRow = QRectF(left, y, width, kTitleRowHeight);
    // The cluster is built from right to left: x is the right edge for the next item, and each
    // item moves it by its own width plus the gap. The date comes first and thus lies at the
    // trailing edge.
    double x = g.titleRow.right();
    using Kind = MessageCardGeometry::ClusterItem::Kind;
    const auto clusterItem = [&](Kind kind, double itemWidth) {
        x -= itemWidth;
        g.clusterItems.push_back({kind, QRectF(x, y, itemWidth, kTitleRowHeight)});
        x -= kClusterSpacing;
    };
    clusterItem(Kind::date, QFontMetricsF(dateFont()).horizontalAdvance(dateText(*row.message)));
    // Without an avatar the star control in the marker column already shows the star, so the
    // cluster leaves it out.
    if (row.showAvatar && row.message->isStarred)
        clusterItem(Kind::starMark, symbolSide(kStarMarkSymbol));
    if (row.message->hasAttachments)
        clusterItem(Kind::attachment, symbolSide(kClipSymbol));
    if (row.message->privateNote && !row.message->privateNote->empty())
        clusterItem(Kind::noteMark, symbolSide(kNoteSymbol));
    if (row.message->snoozeUntil)
        clusterItem(Kind::reminderBell, symbolSide(kBellSymbol));
    if (row.message->colorLabel)
        clusterItem(Kind::labelDot, kLabelDot);
    // Back to reading order: label dot, bell, note, clip, star, date, as far as they are present.
    std::reverse(g.clusterItems.begin(), g.clusterItems.end());
    // After the last item x is one gap too far left, so the gap is added back. With the row ending
    // at 300 and only a date 40 wide, the date starts at 260, x stands at 255.5 and the cluster
    // starts at 260, which lets the title reach up to 256.
    g.cluster = QRectF(QPointF(x + kClusterSpacing, y), QPointF(g.titleRow.right(), y + kTitleRowHeight));
    double titleRight = g.cluster.left() - kClusterMinGap;
    if (row.threadCount >= 2) {
        const double capsuleWidth = QFontMetricsF(capsuleFont()).horizontalAdvance(QString::number(row.threadCount)) +
                                    2 * kCapsuleInsetH;
        const double capsuleHeight = QFontMetricsF(capsuleFont()).height() + 2 * kCapsuleInsetV;
        const double titleNatural = QFontMetricsF(titleFont(row)).horizontalAdvance(content.titleText);
        // The capsule follows the title closely but must not be pushed into the cluster. With left
        // at 50, titleRight at 250 and a capsule 20 wide, the title gets at most 250 - 50 - 5 - 20
        // = 175. A title of 100 keeps its width and the capsule starts at 155; a title of 300 is
        // cut to 175 and the capsule ends exactly at 250.
        const double titleWidth = std::clamp(titleNatural, 0.0, std::max(0.0, titleRight - left - kTitleSpacing - capsuleWidth));
        g.titleText = QRectF(left, y, titleWidth, kTitleRowHeight);
        g.threadCapsule = QRectF(g.titleText.right() + kTitleSpacing, y + (kTitleRowHeight - capsuleHeight) / 2,
                                 capsuleWidth, capsuleHeight);
    } else {
        g.titleText = QRectF(left, y, std::max(0.0, titleRight - left), kTitleRowHeight);
    }
    if (content.showsHoverActions) {
        // Hover buttons are placed over the cluster from the same trailing edge, also from right
        // to left, hence the reversed walk through the actions. The cluster stays in the geometry,
        // because the painter fades one into the other.
        double hx = g.titleRow.right();
        const std::vector<CardArea> actions = hoverActions(row);
        for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
            double buttonWidth = kQuickActionSize;
            if (*it == CardArea::hoverEdit)
                buttonWidth = QFontMetricsF(editFont()).horizontalAdvance(L10n::shared().t(QStringLiteral("编辑"))) +
                              2 * kEditInsetH;
            hx -= buttonWidth;
            const double h = *it == CardArea::hoverEdit ? QFontMetricsF(editFont()).height() + 2 * kEditInsetV
                                                        : kQuickActionSize;
            // Centring lets a button of 19 stand out of the row of 18 by half a unit above and
            // below.
            g.hoverButtons.push_back({*it, QRectF(hx, y + (kTitleRowHeight - h) / 2, buttonWidth, h)});
            hx -= kQuickActionSpacing;
        }
        std::reverse(g.hoverButtons.begin(), g.hoverButtons.end());
    }
    y += kTitleRowHeight + spacing;

    // Second row: the second line and, in unified views, the account badge.
    const double secondHeight = std::ceil(QFontMetricsF(secondFont(row)).height());
    g.secondRow = QRectF(left, y, width, secondHeight);
    double secondRight = g.secondRow.right();
    if (row.showAccountOrigin && content.displayAccountBadge) {
        const double textWidth = QFontMetricsF(badgeFont(row)).horizontalAdvance(*content.displayAccountBadge);
        // A badge text 60 wide makes the badge 4.5 + 3.5 + 60 = 68; one of 200 is held at 132 and
        // elided in the middle by the painter. The second line then ends before the badge.
        const double badgeWidth = std::min(kBadgeMaxWidth, kBadgeDot + kBadgeSpacing + textWidth);
        g.badge = QRectF(g.secondRow.right() - badgeWidth, y, badgeWidth, secondHeight);
        secondRight = g.badge.left() - kClusterMinGap;
    }
    g.secondText = QRectF(left, y, std::max(0.0, secondRight - left), secondHeight);
    y += secondHeight;

    if (row.previewLines > 0 && !content.previewText.isEmpty()) {
        const PreviewExtent extent = previewExtent(content.previewText, previewFont(row), width, row.previewLines);
        // Kept for the painter, so that it draws as many lines as the rectangle was measured for.
        g.previewLineCount = extent.lines;
        g.preview = QRectF(left, y + spacing, width, extent.height);
        y = g.preview.bottom();
    }
    if (content.showsChip) {
        const QFontMetricsF metrics(chipFont());
        const double chipWidth = symbolSide(kChipSymbol) + kChipSpacing + metrics.horizontalAdvance(content.chipText) +
                                 2 * kChipInsetH;
        // A chip wider than the column is cut to the column; the painter then gives its text only
        // what is left after the symbol and the insets.
        g.chip = QRectF(left, y + spacing + kChipTop, std::min(width, chipWidth), metrics.height() + 2 * kChipInsetV);
        y = g.chip.bottom();
    }
    if (row.primarySmartHighlight) {
        // The default palette matches messageCardHeight, so the room reserved and the pill laid
        // out have the same size whatever palette the painter uses later.
        const QSizeF size = pillSize(*row.primarySmartHighlight, QPalette());
        g.smartPill = QRectF(QPointF(left, y + spacing + kPillTop), size);
    }
    return g;
}

// Names the part under a point, in the same coordinates as the row rectangle given to the layout.
// The order matters: hover buttons come first because they cover the cluster. Outside the card the
// answer is none.
CardArea MessageCardGeometry::hitTest(const QPointF& point) const {
    if (!card.contains(point))
        return CardArea::none;
    for (const HoverButton& button : hoverButtons)
        if (button.rect.contains(point))
            return button.area;
    // While hover buttons are laid out they hide the marks beneath, so the marks answer only
    // without them. Date, clip and star mark have no area of their own and count as the card.
    if (hoverButtons.empty()) {
        using Kind = ClusterItem::Kind;
        for (const ClusterItem& item : clusterItems) {
            if (!item.rect.contains(point))
                continue;
            if (item.kind == Kind::labelDot)
                return CardArea::labelDot;
            if (item.kind == Kind::reminderBell)
                return CardArea::reminderBell;
            if (item.kind == Kind::noteMark)
                return CardArea::noteMark;
        }
    }
    if (!tickCircle.isEmpty() && tickCircle.contains(point))
        return CardArea::tickCircle;
    // The frame answers for a read message too, although no dot is painted then, so the same spot
    // can be used in both states.
    if (!unreadDot.isEmpty() && unreadDot.contains(point))
        return CardArea::unreadDot;
    if (!readMarker.isEmpty() && readMarker.contains(point))
        return CardArea::readMarker;
    if (!starControl.isEmpty() && starControl.contains(point))
        return CardArea::starControl;
    if (!chip.isEmpty() && chip.contains(point))
        return CardArea::correspondenceChip;
    if (!smartPill.isEmpty() && smartPill.contains(point))
        return CardArea::smartPill;
    // Whatever has no area of its own, such as the avatar, the texts and the gaps, belongs to the
    // card as a whole.
    return CardArea::card;
}

// Paints from back to front: surface, leading element, title row, second row, preview, chip and
// pill. Nothing is measured for placement anew beyond small offsets inside a rectangle.
// hoverProgress is expected between 0 and 1, as it is used directly as an opacity. The outer save
// and restore keep pens, fonts and hints from leaking into the next row.
void paintMessageCard(QPainter& painter, const QPalette& palette, const MessageRowInputs& row,
                      const MessageCardContent& content, const MessageCardGeometry& g, const CardPaintState& state) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double radius = cardCornerRadius(row.vibe);
    const QColor account = content.accountColor;
    const bool read = row.message->isRead;
    const QColor secondary = secondaryLabel(palette);
    const QColor accent = accentColor(palette);

    // Card surface.
    if (content.highlighted) {
        paintRoundedRect(painter, g.card, radius, withOpacity(account, row.vibe == VisualVibe::swiss ? 0.11 : 0.14),
                         withOpacity(account, 0.28), kBorderWidth);
    } else if (state.hoverProgress > 0) {
        // The fill's own alpha is scaled, not replaced: halfway through the fade it stands at 0.75
        // * 0.5 = 0.375 of its full strength. A highlighted card shows no hover fill, as its tint
        // takes precedence.
        const QColor hover = VelinTheme::hoverFill.resolve(palette);
        paintRoundedRect(painter, g.card, radius, withOpacity(hover, hover.alphaF() * 0.75 * state.hoverProgress));
    }

    // Leading element.
    if (row.isSelectionMode) {
        drawSymbol(painter, g.tickCircle, row.isChecked ? "checkmark.circle.fill" : "circle", kTickSymbol,
                   row.isChecked ? accent : withOpacity(secondary, secondary.alphaF() * 0.65));
    } else if (row.showAvatar) {
        // The dot is centred in its larger click frame and left out for a read message, without
        // moving the avatar.
        const QRectF dot(g.unreadDot.center().x() - kUnreadDot / 2, g.unreadDot.center().y() - kUnreadDot / 2,
                         kUnreadDot, kUnreadDot);
        if (!read) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(account);
            painter.drawEllipse(dot);
        }
        // The avatar is made for the pixel ratio of the target; a painter without a device counts
        // as 1.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        painter.drawPixmap(g.avatar.topLeft(), avatarPixmap(row, account, palette, dpr));
    } else {
        const bool readPressed = state.pressedArea == CardArea::readMarker;
        painter.save();
        // Scaled around the marker's centre, so a press shrinks it in place; the restore below
        // ends the scaling before the star is drawn.
        if (readPressed) {
            painter.translate(g.readMarker.center());
            painter.scale(kMarkerPressScale, kMarkerPressScale);
            painter.translate(-g.readMarker.center());
        }
        const QRectF marker(g.readMarker.center().x() - kReadMarker / 2, g.readMarker.center().y() - kReadMarker / 2,
                            kReadMarker, kReadMarker);
        if (!read) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(account);
            painter.drawEllipse(marker);
        } else if (state.hoverProgress > 0) {
            painter.setPen(QPen(withOpacity(secondary, secondary.alphaF() * 0.5 * state.hoverProgress), kReadRingWidth));
            painter.setBrush(Qt::NoBrush);
            // A pen is drawn half on each side of the outline, so the ring moves in by 1.2 / 2 =
            // 0.6 and its outer edge matches the 7.5 of the filled marker.
            const double half = kReadRingWidth / 2;
            painter.drawEllipse(marker.adjusted(half, half, -half, -half));
        }
        painter.restore();
        const bool starPressed = state.pressedArea == CardArea::starControl;
        if (row.message->isStarred)
            drawSymbol(painter, g.starControl, "star.fill", kMarkerStar, orange(palette), starPressed, kMarkerPressScale);
        else if (state.hoverProgress > 0)
            drawSymbol(painter, g.starControl, "star", kMarkerStar,
                       withOpacity(secondary, secondary.alphaF() * 0.55 * state.hoverProgress), starPressed,
                       kMarkerPressScale);
    }

    // Title row.
    const QColor highlightColor = orange(palette);
    const QString& query = row.searchQuery;
    painter.setFont(titleFont(row));
    drawHighlightedTextLine(painter, g.titleText, content.titleText, titleFont(row),
                            primaryColor(palette, read ? 0.86 : 1.0), query, highlightColor);
    if (!g.threadCapsule.isEmpty()) {
        paintCapsule(painter, g.threadCapsule, VelinTheme::subtleFill.resolve(palette));
        painter.setFont(capsuleFont());
        painter.setPen(secondary);
        painter.drawText(g.threadCapsule, Qt::AlignCenter, QString::number(row.threadCount));
    }
    // Cluster and hover buttons cross-fade in the same place: at a progress of 0.3 the marks show
    // at 0.7 and the buttons at 0.3. Without hover actions, as in selection mode, the marks keep
    // full opacity.
    const double clusterOpacity = content.showsHoverActions ? 1 - state.hoverProgress : 1;
    if (clusterOpacity > 0) {
        painter.save();
        painter.setOpacity(clusterOpacity);
        using Kind = MessageCardGeometry::ClusterItem::Kind;
        for (const MessageCardGeometry::ClusterItem& item : g.clusterItems) {
            const QRectF& r = item.rect;
            switch (item.kind) {
            case Kind::date:
                painter.setFont(dateFont());
                painter.setPen(read ? withOpacity(secondary, secondary.alphaF() * 0.68) : account);
                painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, dateText(*row.message));
                break;
            case Kind::labelDot:
                painter.setPen(Qt::NoPen);
                // The dereference holds because the layout adds this item only when a label is
                // set, which requires that the row hasn't changed since.
                painter.setBrush(swiftUIColor(*row.message->colorLabel));
                painter.drawEllipse(QRectF(r.center().x() - kLabelDot / 2, r.center().y() - kLabelDot / 2, kLabelDot,
                                           kLabelDot));
                break;
            case Kind::reminderBell:
                SystemSymbol::draw(painter, r, "bell.fill", kBellSymbol, highlightColor);
                break;
            case Kind::noteMark:
                SystemSymbol::draw(painter, r, "note.text", kNoteSymbol, secondary);
                break;
            case Kind::attachment:
                SystemSymbol::draw(painter, r, "paperclip", kClipSymbol, tertiaryLabel(palette));
                break;
            case Kind::starMark:
                SystemSymbol::draw(painter, r, "star.fill", kStarMarkSymbol, highlightColor);
                break;
            }
        }
        painter.restore();
    }
    if (content.showsHoverActions && state.hoverProgress > 0) {
        painter.save();
        painter.setOpacity(state.hoverProgress);
        const QColor hover = VelinTheme::hoverFill.resolve(palette);
        for (const MessageCardGeometry::HoverButton& button : g.hoverButtons) {
            const bool hovered = state.hoveredArea == button.area;
            if (button.area == CardArea::hoverEdit) {
                painter.setFont(editFont());
                painter.setPen(accent);
                painter.drawText(button.rect, Qt::AlignCenter, L10n::shared().t(QStringLiteral("编辑")));
                continue;
            }
            // The star gets no background under the pointer, only a stronger tint, and a set star
            // keeps its orange.
            if (button.area == CardArea::hoverStar) {
                const QColor tint =
                    row.message->isStarred ? highlightColor : (hovered ? primaryColor(palette) : secondary);
                SystemSymbol::draw(painter, button.rect, hoverSymbol(row, button.area),
                                   kQuickActionSize * kQuickSymbolRatio, tint);
                continue;
            }
            if (hovered)
                paintRoundedRect(painter, button.rect, kQuickCorner, hover);
            SystemSymbol::draw(painter, button.rect, hoverSymbol(row, button.area), kQuickActionSize * kQuickSymbolRatio,
                               hovered ? primaryColor(palette) : secondary);
        }
        painter.restore();
    }

    // Second row.
    drawHighlightedTextLine(painter, g.secondText, content.secondLineText, secondFont(row),
                            primaryColor(palette, read ? 0.68 : 0.92), query, highlightColor);
    // The layout fills this rectangle only when displayAccountBadge has a value, so the
    // dereference below depends on content and geometry belonging together.
    if (!g.badge.isEmpty()) {
        const QRectF dot(g.badge.left(), g.badge.center().y() - kBadgeDot / 2, kBadgeDot, kBadgeDot);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(account, 0.85));
        painter.drawEllipse(dot);
        drawHighlightedTextLine(painter, g.badge.adjusted(kBadgeDot + kBadgeSpacing, 0, 0, 0),
                                *content.displayAccountBadge, badgeFont(row), tertiaryLabel(palette), QString(),
                                QColor(), Qt::ElideMiddle);
    }

    if (!g.preview.isEmpty())
        drawPreview(painter, g.preview, content.previewText, previewFont(row),
                    withOpacity(secondary, secondary.alphaF() * 0.68), query, highlightColor, g.previewLineCount);

    // The symbol takes a cell of the chip's full height, and the text begins behind it. In a chip
    // cut to a narrow column the remaining width may fall below zero, hence the lower limit of 0.
    if (!g.chip.isEmpty()) {
        paintCapsule(painter, g.chip, withOpacity(accent, 0.10));
        const double side = symbolSide(kChipSymbol);
        const QRectF symbol(g.chip.left() + kChipInsetH, g.chip.top(), side, g.chip.height());
        SystemSymbol::draw(painter, symbol, "bubble.left.and.bubble.right", kChipSymbol, accent);
        painter.setFont(chipFont());
        painter.setPen(accent);
        painter.drawText(QRectF(symbol.right() + kChipSpacing, g.chip.top(),
                                std::max(0.0, g.chip.right() - kChipInsetH - symbol.right() - kChipSpacing), g.chip.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, content.chipText);
    }
    if (!g.smartPill.isEmpty())
        painter.drawPixmap(g.smartPill.topLeft(), pillPixmap(*row.primarySmartHighlight, palette));
    painter.restore();
}

// Draws the small card that follows the pointer during a drag. From two messages on it shows the
// text with their number and a tray; otherwise it shows the subject with an envelope.
QPixmap messageDragPreview(const MessageRowInputs& row, const QPalette& palette, qreal dpr) {
    const bool several = row.dragBadgeCount >= 2;
    const QString text =
        several ? ListText::dragMoveText(row.dragBadgeCount) : QString::fromStdString(row.message->subject);
    const QFont font = systemFont(kDragFont, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    // A short text sets the width itself, and a long one stops at 220. With a symbol side of 15
    // the widest preview is 22 + 15 + 6 + 220 = 263 units.
    const double textWidth = std::min(kDragTextMax, metrics.horizontalAdvance(text));
    const double side = symbolSide(kDragFont);
    const QSizeF size(2 * kDragInsetH + side + kDragSpacing + textWidth, 2 * kDragInsetV + std::max(side, metrics.height()));
    // Allocated in device pixels, so 263 units at a ratio of 2 become 526; once the ratio is set,
    // the painter below works in logical units.
    QPixmap pixmap((size * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), size);
    const QColor accent = accentColor(palette);
    paintRoundedRect(painter, bounds, kDragCorner, materialFill(Material::regular, palette), withOpacity(accent, 0.45), 1);
    const QRectF symbol(kDragInsetH, kDragInsetV, side, size.height() - 2 * kDragInsetV);
    SystemSymbol::draw(painter, symbol, several ? "tray.full.fill" : "envelope.fill", kDragFont, accent);
    painter.setFont(font);
    painter.setPen(primaryColor(palette));
    // Eliding to textWidth changes only texts that were wider than the limit.
    painter.drawText(QRectF(symbol.right() + kDragSpacing, symbol.top(), textWidth, symbol.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, textWidth));
    return pixmap;
}

} // namespace tessary
