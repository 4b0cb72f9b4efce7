// Paints every row of the message list (cards, section headers, the load-older button, the bottom
// padding) and measures them; the list view asks it which part of a card a point hits.
#pragma once

#include "Views/MessageList/MessageCardRow.h"

#include <QStyledItemDelegate>

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tessary {

struct MessageListItem;

// What the view tells the delegate about the pointer.
struct MessageListPointer {
    QString hoveredKey;
    double hoverProgress = 0;
    // The row the pointer just left, fading out.
    QString leavingKey;
    double leavingProgress = 0;
    CardArea hoveredArea = CardArea::none;
    QString pressedKey;
    CardArea pressedArea = CardArea::none;
    bool loadOlderHovered = false;
    double spinnerPhase = 0; // the load-older spinner, 0 to 1
};

class MessageCardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    MessageCardDelegate(const MessageListPointer& pointer, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The card inside a message row's rectangle (the list pads its rows on both sides).
    static QRectF cardRect(const QRect& rowRect);
    // The clickable button of the load-older row.
    static QRectF loadOlderButtonRect(const QRect& rowRect);
    static double sectionHeaderHeight();

    MessageCardGeometry geometry(const MessageListItem& item, const QRect& rowRect, bool hovered) const;
    // The header row drawn at `rect` (the pinned header uses it too).
    static void paintSectionHeader(QPainter& painter, const QRectF& rect, const QString& text, VisualVibe vibe,
                                   const QPalette& palette);

    // Forgets every measured height (the language or the palette changed), or those of the rows
    // whose keys are not among `keys` (they left the list).
    void forgetMeasuredHeights();
    void keepMeasuredHeightsOf(const std::unordered_set<QString>& keys);

private:
    // The height last measured for a row, by its key, with the width and the inputs it was
    // measured from: a changed row measures again only when these differ.
    struct MeasuredHeight {
        double width = -1;
        MessageCardHeightInputs inputs;
        double height = 0;
    };

    const MessageListPointer& m_pointer;
    mutable std::unordered_map<QString, MeasuredHeight> m_measured;
};

} // namespace tessary
