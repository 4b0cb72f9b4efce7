/*
 * Turns hover, drag and click events into the flags and callbacks that the concrete rows build on.
 * A drag is accepted on entry if a handler is set, the drag is our own and it carries text; the
 * drop-target flag then remembers that decision for the moves that follow, until a leave or a drop
 * clears it. The payload is looked for at the drop and handed to the handler. Selection is not
 * stored here: subclasses pass it to look(), which ranks it against the two flags.
 */
#include "Views/Sidebar/SidebarRow.h"

#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Sidebar/SidebarDropSupport.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

namespace tessary {
namespace {

constexpr double kDropFillOpacity = 0.16;
constexpr double kDropStrokeOpacity = 0.65;
constexpr qreal kDropStrokeWidth = 1.5;

} // namespace

QColor RowTint::resolve(const QPalette& palette) const {
    switch (kind) {
    case Kind::accent: return accentColor(palette);
    case Kind::secondary: return secondaryLabel(palette);
    case Kind::orange: return systemOrange(colorScheme(palette));
    case Kind::fixed: return color;
    }
    return color;
}

SidebarRow::SidebarRow(QWidget* parent) : QAbstractButton(parent) {
    // Makes Qt repaint the widget when the pointer enters or leaves it.
    setAttribute(Qt::WA_Hover);
    setAcceptDrops(true);
    // Clicking a row leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void SidebarRow::setDropHandler(DropHandler handler) {
    m_dropHandler = std::move(handler);
    // Removing the handler during a drag also ends the highlight, and since dragMoveEvent follows
    // that flag, further moves are refused.
    if (!m_dropHandler)
        setDropTargeted(false);
}

bool SidebarRow::takeDroppedTexts(const QStringList& texts) {
    if (!m_dropHandler)
        return false;
    const std::optional<QString> payload = firstMessagePayload(texts);
    if (!payload)
        return false;
    return m_dropHandler(*payload);
}

QMenu* SidebarRow::openContextMenu(const QPoint& globalPos) {
    // The old menu is deleted from the event loop and not at once, because this call may have been
    // reached from one of its own signals.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = nullptr;
    if (!m_menuFiller)
        return nullptr;
    auto* menu = new QMenu(this);
    m_menuFiller(*menu);
    if (menu->actions().isEmpty()) {
        // This menu was never shown or stored, so it can be deleted directly; m_menu is already
        // null, and contextMenu() reports none.
        delete menu;
        return nullptr;
    }
    m_menu = menu;
    menu->popup(globalPos);
    return menu;
}

SidebarRow::Look SidebarRow::look(bool isSelected) const {
    if (m_isDropTargeted)
        return Look::dropTargeted;
    if (isSelected)
        return Look::selected;
    if (m_isHovered)
        return Look::hovered;
    return Look::plain;
}

QColor SidebarRow::fillColor(Look look) const {
    switch (look) {
    case Look::dropTargeted: return withOpacity(accentColor(palette()), kDropFillOpacity);
    case Look::selected: return VelinTheme::selectedFill.resolve(palette());
    case Look::hovered: return VelinTheme::hoverFill.resolve(palette());
    case Look::plain: return Qt::transparent;
    }
    return Qt::transparent;
}

QColor SidebarRow::strokeColor(Look look) const {
    return look == Look::dropTargeted ? withOpacity(accentColor(palette()), kDropStrokeOpacity) : QColor(Qt::transparent);
}

void SidebarRow::paintBackground(QPainter& painter, qreal radius, Look look) const {
    paintRoundedRect(painter, QRectF(rect()), radius, fillColor(look), strokeColor(look), kDropStrokeWidth);
}

void SidebarRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    m_isHovered = true;
    update();
}

void SidebarRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    m_isHovered = false;
    update();
}

void SidebarRow::dragEnterEvent(QDragEnterEvent* event) {
    // Only text drags of our own list are considered; the payload itself is checked on drop.
    if (!m_dropHandler || !isOwnDrag(*event) || droppedTexts(*event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void SidebarRow::dragMoveEvent(QDragMoveEvent* event) {
    if (m_isDropTargeted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarRow::dragLeaveEvent(QDragLeaveEvent* event) {
    QAbstractButton::dragLeaveEvent(event);
    setDropTargeted(false);
}

void SidebarRow::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight is cleared here, before the handler
    // runs and whatever it answers.
    setDropTargeted(false);
    if (!isOwnDrag(*event) || !takeDroppedTexts(droppedTexts(*event->mimeData()))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void SidebarRow::contextMenuEvent(QContextMenuEvent* event) {
    // A row without items shows nothing, and no row around it steps in.
    openContextMenu(event->globalPos());
    event->accept();
}

void SidebarRow::setDropTargeted(bool targeted) {
    if (targeted == m_isDropTargeted)
        return;
    m_isDropTargeted = targeted;
    update();
}

} // namespace tessary
