// The scrolling list of message cards: hover, clicks on the cards and their parts, the context
// menu, tooltips, drags of messages, the pinned section header and keyboard scrolling. Every
// action ends in an area's call bound by the row wiring.
#pragma once

#include "Views/MessageList/CardClickTracker.h"
#include "Views/MessageList/MessageCardDelegate.h"
#include "Views/MessageList/MessageListAreas.h"

#include <QListView>
#include <QPointer>

#include <optional>

class QMenu;
class QVariantAnimation;
class QPropertyAnimation;
class QTimer;

namespace tessary {

class MessageListModel;
struct MessageListItem;

// The header of the section at the top of the list, laid over the rows.
class PinnedSectionHeader : public QWidget {
    Q_OBJECT

public:
    explicit PinnedSectionHeader(QWidget* parent = nullptr);
    void setContent(const QString& text, VisualVibe vibe);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    VisualVibe m_vibe = VisualVibe::aurora;
};

class MessageCardList : public QListView {
    Q_OBJECT

public:
    MessageCardList(const MessageListAreas& areas, MessageListModel& model, QWidget* parent = nullptr);

    MessageListModel& listModel() const { return m_model; }
    PinnedSectionHeader* pinnedHeader() const { return m_pinned; }
    const MessageListPointer& pointer() const { return m_pointer; }

    // Where the parts of the card of a message lie, in viewport coordinates (for tests and tools).
    std::optional<MessageCardGeometry> cardGeometry(const std::string& messageId) const;
    QRect rowRect(const std::string& messageId) const;
    // The row's context menu, as a right click opens it (the caller owns it).
    QMenu* makeContextMenu(const std::string& messageId, QWidget* parent);

    // Scrolls the selected message into view by the least movement, animated.
    void scrollSelectedIntoView();
    // Lays the rows out again; `remeasureAll` also forgets every measured height (a change of the
    // language or the palette; changed rows are measured afresh anyway).
    void relayoutRows(bool remeasureAll);
    void updatePinnedHeader();
    // Forgets the click state of cards that left the list.
    void forgetDepartedRows();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Hit {
        int row = -1;
        CardArea area = CardArea::none;
        bool loadOlder = false;
    };
    Hit hitAt(const QPoint& viewportPosition) const;
    void press(QMouseEvent* event, int clickCount);
    void setHover(const QString& key, CardArea area, bool loadOlderHovered);
    void activate(const MessageListItem& item, CardArea area, Qt::KeyboardModifiers modifiers, int clickCount);
    void startDrag(const MessageListItem& item);
    void updateSpinner();

    MessageListAreas m_areas;
    MessageListModel& m_model;
    MessageListPointer m_pointer;
    MessageCardDelegate* m_delegate;
    PinnedSectionHeader* m_pinned;
    QVariantAnimation* m_hoverAnimation;
    QVariantAnimation* m_leaveAnimation;
    QPropertyAnimation* m_scrollAnimation;
    QTimer* m_spinner;
    CardClickTracker m_clicks;
    ClickCounter m_clickCounter;
    // The press in progress: where and on what, and whether it became a drag.
    std::optional<Hit> m_press;
    QPoint m_pressPosition;
    int m_pressClickCount = 1;
    bool m_dragged = false;
    bool m_rowsChangeQueued = false;
};

} // namespace tessary
