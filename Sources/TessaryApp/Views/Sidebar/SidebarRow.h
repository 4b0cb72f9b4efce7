// The behaviour the sidebar's clickable rows share: a plain button whose whole rounded rectangle
// is the hit area, a hover flag, a drop-target flag that follows an accepted drag, the drop
// acceptance of message payloads, and a context menu filled by the row's creator.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMenu>
#include <QPointer>

#include <functional>

class QPainter;

namespace tessary {

// The colour of a row's icon: named so that it follows the palette in force when drawn.
struct RowTint {
    enum class Kind { accent, secondary, orange, fixed };
    Kind kind = Kind::accent;
    QColor color; // for `fixed`

    static RowTint fixed(QColor color) { return {Kind::fixed, std::move(color)}; }
    QColor resolve(const QPalette& palette) const;
    bool operator==(const RowTint&) const = default;
};

class SidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    using DropHandler = std::function<bool(const QString&)>;
    using MenuFiller = std::function<void(QMenu&)>;

    explicit SidebarRow(QWidget* parent = nullptr);

    // An absent handler makes the row no drop target.
    void setDropHandler(DropHandler handler);
    bool acceptsDrops() const { return bool(m_dropHandler); }
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // Adds the context menu's items; a menu left empty is not shown.
    void setMenuFiller(MenuFiller filler) { m_menuFiller = std::move(filler); }

    bool isHovered() const { return m_isHovered; }
    bool isDropTargeted() const { return m_isDropTargeted; }

    // The drop steps on the texts of a drop: the first payload text goes to the handler, whose
    // answer is the result; no handler or no payload refuses.
    bool takeDroppedTexts(const QStringList& texts);

    // Builds and shows the context menu at a global position (what a secondary click does); none
    // when it would hold no item. The menu lives until the next one is opened.
    QMenu* openContextMenu(const QPoint& globalPos);
    QMenu* contextMenu() const { return m_menu; }

    enum class Look { dropTargeted, selected, hovered, plain };
    // The state that decides the look: drop target before selected before hovered.
    Look look(bool isSelected) const;

protected:
    // The fill and the inside stroke of the rounded rectangle for a look.
    QColor fillColor(Look look) const;
    QColor strokeColor(Look look) const;
    // Whether the title is drawn semibold and at full strength.
    static bool isEmphasized(Look look) { return look == Look::dropTargeted || look == Look::selected; }
    void paintBackground(QPainter& painter, qreal radius, Look look) const;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setDropTargeted(bool targeted);

    DropHandler m_dropHandler;
    std::function<void()> m_action;
    MenuFiller m_menuFiller;
    QPointer<QMenu> m_menu;
    bool m_isHovered = false;
    bool m_isDropTargeted = false;
};

} // namespace tessary
