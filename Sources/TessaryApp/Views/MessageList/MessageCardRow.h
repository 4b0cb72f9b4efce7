// The card of one message in the list, drawn by the list's delegate: what it shows (derived from
// the row's inputs), where each part lies, how it is painted, and which part a point hits.
#pragma once

#include "ViewModels/MessageRowInputs.h"

#include <QColor>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace tessary {

// The parts of a card that take a click or show a tooltip of their own.
enum class CardArea {
    none,
    card,
    tickCircle,
    unreadDot,
    readMarker,
    starControl,
    correspondenceChip,
    smartPill,
    labelDot,
    reminderBell,
    noteMark,
    hoverEdit,
    hoverStar,
    hoverArchive,
    hoverRead,
    hoverDelete,
};

// The values the card derives from its inputs.
struct MessageCardContent {
    std::optional<QString> displayAccountBadge;
    QColor accountColor;
    bool highlighted = false;
    QString senderText;
    QString titleText;
    QString secondLineText;
    QString previewText;
    bool showsChip = false;
    QString chipText;
    bool showsHoverActions = false; // while hovered outside selection mode
};

// `previewText` is the snippet already reduced for the card (see cardPreviewText).
MessageCardContent messageCardContent(const MessageRowInputs& row, bool isHovered, QString previewText);
// The theme's base radius, capped at 9.
double cardCornerRadius(VisualVibe vibe);

// The hover quick actions in their order for this row.
std::vector<CardArea> hoverActions(const MessageRowInputs& row);
// The tooltip of a part of the card; empty where the part has none.
QString cardTooltip(const MessageRowInputs& row, CardArea area);

// Where every part of a card lies inside the row's rectangle.
struct MessageCardGeometry {
    QRectF card;
    QRectF leading;
    QRectF tickCircle, unreadDot, avatar, readMarker, starControl;
    QRectF titleRow, titleText, threadCapsule, cluster;
    struct ClusterItem {
        enum class Kind { labelDot, reminderBell, noteMark, attachment, starMark, date };
        Kind kind;
        QRectF rect;
    };
    std::vector<ClusterItem> clusterItems; // label dot, bell, note, attachment, star mark, date
    QRectF secondRow, secondText, badge;
    QRectF preview;
    int previewLineCount = 0;
    QRectF chip;
    QRectF smartPill;
    struct HoverButton {
        CardArea area;
        QRectF rect;
    };
    std::vector<HoverButton> hoverButtons;

    CardArea hitTest(const QPointF& point) const;
};

// Everything a card's height is computed from besides the row's width and the fonts in effect:
// two rows with equal inputs are equally tall at one width, so a measured height is kept by them.
struct MessageCardHeightInputs {
    bool isSelectionMode = false;
    bool showAvatar = false;
    ListDensity density = ListDensity::comfortable;
    bool isRead = false;
    VisualVibe vibe = VisualVibe::aurora;
    int previewLines = 1;
    QString previewText;
    bool showsChip = false;
    std::optional<SmartHighlight> smartHighlight;

    bool operator==(const MessageCardHeightInputs&) const = default;
};
// `previewText` as for messageCardContent.
MessageCardHeightInputs messageCardHeightInputs(const MessageRowInputs& row, const QString& previewText);

// The row's height for a row of this width (the card and its insets).
double messageCardHeight(const MessageCardHeightInputs& inputs, double rowWidth);
double messageCardHeight(const MessageRowInputs& row, const MessageCardContent& content, double rowWidth);
MessageCardGeometry layoutMessageCard(const MessageRowInputs& row, const MessageCardContent& content,
                                      const QRectF& rowRect);

struct CardPaintState {
    double hoverProgress = 0; // the hover fade, 0 to 1
    CardArea pressedArea = CardArea::none;
    CardArea hoveredArea = CardArea::none;
};

void paintMessageCard(QPainter& painter, const QPalette& palette, const MessageRowInputs& row,
                      const MessageCardContent& content, const MessageCardGeometry& geometry, const CardPaintState& state);

// The drag preview: envelope and subject for one message, a tray and the move text for several.
QPixmap messageDragPreview(const MessageRowInputs& row, const QPalette& palette, qreal devicePixelRatio);

} // namespace tessary
