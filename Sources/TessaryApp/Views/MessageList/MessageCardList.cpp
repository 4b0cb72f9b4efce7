/*
 * Shows the message list and turns mouse input into actions on messages. Each event is first
 * resolved by hitAt() to a row and a part of its card; hover and press go into the pointer state
 * that the delegate paints from. A press is only remembered, and the release carries it out
 * through activate() if it ends on the same part, unless a drag began in between. A second strand
 * keeps the pinned section header in step with scrolling, resizing and row changes. Selection,
 * focus and drag of the underlying list view are switched off, because this class handles them
 * itself.
 */
#include "Views/MessageList/MessageCardList.h"

#include "ViewModels/MessageListArea.h"
#include "ViewModels/MessageListModel.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/DesignSystem/SlimScrollBar.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/MessageCardMenu.h"
#include "Views/MessageList/MessageDragPayload.h"
#include "Views/MessageList/MessageRowWiring.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <cmath>
#include <unordered_set>

namespace tessary {

namespace {

constexpr int kHoverFadeMs = 120;
constexpr int kScrollMs = 180;
constexpr int kSpinnerTickMs = 30;
constexpr double kSpinnerTurnMs = 900;

} // namespace

PinnedSectionHeader::PinnedSectionHeader(QWidget* parent) : QWidget(parent) {
    // Clicks, moves and wheel turns go to the viewport beneath; hitAt() then makes sure that a
    // covered row does not react.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // It lies over the scrolling viewport, a sibling: a see-through header is not painted again
    // when the rows under it scroll, and they would show through it on screen.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PinnedSectionHeader::setContent(const QString& text, VisualVibe vibe) {
    // This is called on every scroll step, and most steps stay within one section, so unchanged
    // content must not cause a repaint.
    if (text == m_text && vibe == m_vibe)
        return;
    m_text = text;
    m_vibe = vibe;
    update();
}

void PinnedSectionHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The shared header painting is slightly see-through, so a solid fill goes first. The opaque
    // attribute set in the constructor promises that no pixel is left unpainted.
    painter.fillRect(rect(), listFill(m_vibe, colorScheme(palette())));
    MessageCardDelegate::paintSectionHeader(painter, QRectF(rect()), m_text, m_vibe, palette());
}

MessageCardList::MessageCardList(const MessageListAreas& areas, MessageListModel& model, QWidget* parent)
    : QListView(parent),
      m_areas(areas),
      m_model(model),
      m_delegate(new MessageCardDelegate(m_pointer, this)),
      m_pinned(new PinnedSectionHeader(this)),
      m_hoverAnimation(new QVariantAnimation(this)),
      m_leaveAnimation(new QVariantAnimation(this)),
      m_scrollAnimation(new QPropertyAnimation(verticalScrollBar(), "value", this)),
      m_spinner(new QTimer(this)) {
    setModel(&model);
    setItemDelegate(m_delegate);
    // What looks selected comes from each row's own data, not from the view's selection model.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Per-pixel scrolling lets the next header push the pinned one up smoothly and gives the
    // scroll animation values between rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Card heights depend on the width, so a resize has to lay the rows out again.
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves would arrive only while a button is held, and hover needs them all
    // the time.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setDragEnabled(false); // drags are started by hand with the message payload
    // The theme's list fill is painted under the rows; the palette stays the inherited one, so
    // light and dark follow the window.
    viewport()->setAutoFillBackground(false);
    // The slim bar of the sidebar and the panels, not the platform's full one with its arrows.
    applySlimScrollBar(*verticalScrollBar(), quaternaryLabel(palette()));
    m_pinned->hide();

    m_hoverAnimation->setDuration(kHoverFadeMs);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_hoverAnimation->setStartValue(0.0);
    m_hoverAnimation->setEndValue(1.0);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_pointer.hoverProgress = value.toDouble();
        viewport()->update();
    });
    m_leaveAnimation->setDuration(kHoverFadeMs);
    m_leaveAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Only the end is fixed here; setHover() sets the start to how far the row had faded in.
    m_leaveAnimation->setEndValue(0.0);
    connect(m_leaveAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_pointer.leavingProgress = value.toDouble();
        viewport()->update();
    });
    m_scrollAnimation->setDuration(kScrollMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_spinner->setInterval(kSpinnerTickMs);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        // One tick adds 30 / 900, so a full turn takes 30 ticks; the remainder keeps the phase
        // below 1.
        m_pointer.spinnerPhase = std::fmod(m_pointer.spinnerPhase + kSpinnerTickMs / kSpinnerTurnMs, 1.0);
        viewport()->update();
    });
    // Once per turn of the event loop however many rows a new list moves: the pinned header looks
    // up the top row, which lays out every row again.
    const auto changed = [this] {
        if (m_rowsChangeQueued)
            return;
        m_rowsChangeQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the updates run, so a change they might cause queues a new turn
            // instead of being lost.
            m_rowsChangeQueued = false;
            updatePinnedHeader();
            updateSpinner();
        });
    };
    connect(&model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(&model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(&model, &QAbstractItemModel::dataChanged, this, changed);
}

// Without `remeasureAll` the remembered heights stay, and only rows whose width or inputs changed
// are measured again. Pass true when something outside those inputs changes the text height, such
// as the language.
void MessageCardList::relayoutRows(bool remeasureAll) {
    if (remeasureAll)
        m_delegate->forgetMeasuredHeights();
    scheduleDelayedItemsLayout();
    // The header is placed on a later turn of the event loop, since its position depends on the
    // new row positions.
    QTimer::singleShot(0, this, &MessageCardList::updatePinnedHeader);
}

// Run this after the model has its new rows: whatever is not in the model now loses its click
// history and its measured height. The two stores use different names for a row, the message id
// and the item key, so both sets are gathered.
void MessageCardList::forgetDepartedRows() {
    std::unordered_set<std::string> ids;
    std::unordered_set<QString> keys;
    for (const MessageListItem& item : m_model.items())
        if (item.kind == MessageListItem::Kind::message) {
            ids.insert(item.row.message->id);
            keys.insert(item.key);
        }
    m_clicks.retain(ids);
    m_delegate->keepMeasuredHeightsOf(keys);
}

void MessageCardList::updateSpinner() {
    bool loading = false;
    for (const MessageListItem& item : m_model.items())
        if (item.kind == MessageListItem::Kind::loadOlder && item.isLoadingOlder)
            loading = true;
    // Starting a running timer would restart its interval, and frequent row changes could then
    // hold back the next tick, so it is started only when idle.
    if (loading && !m_spinner->isActive())
        m_spinner->start();
    else if (!loading)
        m_spinner->stop();
}

// The result is in viewport coordinates and reflects the current hover state; a message that is
// not in the list gives nullopt.
std::optional<MessageCardGeometry> MessageCardList::cardGeometry(const std::string& messageId) const {
    const int row = m_model.rowOfMessage(messageId);
    if (row < 0)
        return std::nullopt;
    const MessageListItem& item = m_model.item(row);
    return m_delegate->geometry(item, visualRect(m_model.index(row)), m_pointer.hoveredKey == item.key);
}

QRect MessageCardList::rowRect(const std::string& messageId) const {
    const int row = m_model.rowOfMessage(messageId);
    return row < 0 ? QRect() : visualRect(m_model.index(row));
}

// Takes a point in viewport coordinates. A result without a row means empty space or the pinned
// header; a row without an area means a section header, the bottom padding or a spot on a message
// row that belongs to no part.
MessageCardList::Hit MessageCardList::hitAt(const QPoint& position) const {
    Hit hit;
    // The header is a child of the list and not of the viewport, so the point is mapped to the
    // list before the two are compared.
    if (m_pinned->isVisible() && m_pinned->geometry().contains(viewport()->mapTo(this, position)))
        return hit;
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return hit;
    hit.row = index.row();
    const MessageListItem& item = m_model.item(index.row());
    const QRect rect = visualRect(index);
    if (item.kind == MessageListItem::Kind::loadOlder) {
        // The row is larger than its button, so the flag tells whether the point is on the button
        // itself.
        hit.loadOlder = MessageCardDelegate::loadOlderButtonRect(rect).contains(QPointF(position));
        return hit;
    }
    if (item.kind != MessageListItem::Kind::message)
        return hit;
    // The hovered state has to match what is painted, because the hover controls belong to the
    // layout of a hovered card only.
    hit.area = m_delegate->geometry(item, rect, m_pointer.hoveredKey == item.key).hitTest(QPointF(position));
    return hit;
}

// An empty key means that no message is under the pointer. The old key and progress are saved
// before they are overwritten, so two rows can fade at once, one in and one out.
void MessageCardList::setHover(const QString& key, CardArea area, bool loadOlderHovered) {
    if (key != m_pointer.hoveredKey) {
        // The row left behind fades out from where it was.
        m_leaveAnimation->stop();
        m_pointer.leavingKey = m_pointer.hoveredKey;
        m_pointer.leavingProgress = m_pointer.hoverProgress;
        if (!m_pointer.leavingKey.isEmpty() && m_pointer.leavingProgress > 0) {
            // A row left at progress 0.4 fades from 0.4 to 0, without first jumping to full
            // strength.
            m_leaveAnimation->setStartValue(m_pointer.leavingProgress);
            m_leaveAnimation->start();
        }
        m_pointer.hoveredKey = key;
        m_hoverAnimation->stop();
        // A newly entered row starts from nothing, even if it was still fading out.
        m_pointer.hoverProgress = 0;
        if (!key.isEmpty())
            m_hoverAnimation->start();
    }
    if (area != m_pointer.hoveredArea || loadOlderHovered != m_pointer.loadOlderHovered) {
        m_pointer.hoveredArea = area;
        m_pointer.loadOlderHovered = loadOlderHovered;
        viewport()->setCursor(loadOlderHovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    viewport()->update();
}

void MessageCardList::press(QMouseEvent* event, int clickCount) {
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitAt(event->position().toPoint());
    // The hit is kept until the release, which compares it with its own; nothing is carried out on
    // the press.
    m_press = hit;
    m_pressPosition = event->position().toPoint();
    // The release event carries no click count, so it is stored here for activate().
    m_pressClickCount = clickCount;
    m_dragged = false;
    // Other rows are remembered as pressed too, which the load-older button needs, but they show
    // no pressed look.
    if (hit.row >= 0 && m_model.item(hit.row).kind == MessageListItem::Kind::message) {
        m_pointer.pressedKey = m_model.item(hit.row).key;
        m_pointer.pressedArea = hit.area;
        viewport()->update();
    }
}

void MessageCardList::mousePressEvent(QMouseEvent* event) {
    const auto interval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    press(event, m_clickCounter.press(event->globalPosition(), CardClickTracker::Clock::now(), interval));
}

void MessageCardList::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this in place of the second press of a double click.
    const auto interval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // Qt has already judged this to be a double click, so the count is at least 2 even if the own
    // counter started again at 1. A higher count from the counter is kept.
    press(event, std::max(2, m_clickCounter.press(event->globalPosition(), CardClickTracker::Clock::now(), interval)));
}

void MessageCardList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    // While the left button is held, the hover state stays frozen; the move can only start a drag.
    if (m_press && (event->buttons() & Qt::LeftButton)) {
        // A drag starts once per press and only from a part of a card. The distance is the sum of
        // both directions: with a threshold of 10, a move of 6 across and 4 down is enough.
        if (!m_dragged && m_press->row >= 0 && m_press->area != CardArea::none &&
            (position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            // Copied, because the drag runs its own event loop, during which the list may change.
            const MessageListItem item = m_model.item(m_press->row);
            // Set before startDrag(), which returns only when the drag is over; a release that
            // arrives afterwards must not count as a click.
            m_dragged = true;
            m_pointer.pressedKey.clear();
            m_pointer.pressedArea = CardArea::none;
            startDrag(item);
        }
        return;
    }
    const Hit hit = hitAt(position);
    QString key;
    if (hit.row >= 0 && m_model.item(hit.row).kind == MessageListItem::Kind::message)
        key = m_model.item(hit.row).key;
    setHover(key, hit.area, hit.loadOlder);
}

void MessageCardList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_press)
        return;
    // The press is copied and cleared before any early return, so no later release can use it
    // again.
    const Hit pressed = *m_press;
    m_press.reset();
    m_pointer.pressedKey.clear();
    m_pointer.pressedArea = CardArea::none;
    viewport()->update();
    if (m_dragged)
        return;
    const Hit released = hitAt(event->position().toPoint());
    // Sliding off the pressed row cancels the click, as with an ordinary button.
    if (released.row != pressed.row || released.row < 0)
        return;
    const MessageListItem& item = m_model.item(released.row);
    if (item.kind == MessageListItem::Kind::loadOlder) {
        // Press and release must both be on the button, and a load already under way is not
        // started twice.
        if (pressed.loadOlder && released.loadOlder && !item.isLoadingOlder)
            m_areas.list.loadOlderMessagesInCurrentFolder();
        return;
    }
    // Pressing one part and letting go on another, say from the star to the card, does nothing.
    if (item.kind != MessageListItem::Kind::message || released.area != pressed.area)
        return;
    const MessageListItem copy = item; // the call may change the list
    activate(copy, released.area, event->modifiers(), m_pressClickCount);
}

void MessageCardList::activate(const MessageListItem& item, CardArea area, Qt::KeyboardModifiers modifiers,
                               int clickCount) {
    // The row's inputs as they are now, so a click acts on the state the card shows.
    const MessageRowInputs row = makeMessageRowInputs(rowSources(m_areas), item.row.message);
    const MessageRowCallbacks callbacks = makeMessageRowCallbacks(m_areas, row);
    switch (area) {
    case CardArea::tickCircle:
        callbacks.onToggleCheck(modifiers);
        return;
    case CardArea::unreadDot:
    case CardArea::readMarker:
    case CardArea::hoverRead:
        callbacks.onToggleRead();
        return;
    case CardArea::starControl:
    case CardArea::hoverStar:
        callbacks.onToggleStar();
        return;
    case CardArea::correspondenceChip:
        callbacks.onOpenCorrespondence();
        return;
    case CardArea::smartPill:
        if (row.primarySmartHighlight)
            callbacks.onQuickCopy(QString::fromStdString(row.primarySmartHighlight->copyValue),
                                  QString::fromStdString(row.primarySmartHighlight->label));
        return;
    case CardArea::hoverEdit:
        // This callback can be empty, and calling an empty std::function would throw.
        if (callbacks.onResumeDraft)
            callbacks.onResumeDraft();
        return;
    case CardArea::hoverArchive:
        callbacks.onArchive();
        return;
    case CardArea::hoverDelete:
        callbacks.onDelete();
        return;
    case CardArea::none:
        return;
    // These marks have no action of their own, so a click on them counts as a click on the card
    // and goes on to the selection below.
    case CardArea::card:
    case CardArea::labelDot:
    case CardArea::reminderBell:
    case CardArea::noteMark:
        break;
    }
    // The tracker weighs modifiers, selection mode and click count and answers whether this click
    // opens a window; any other outcome selects.
    const auto outcome = m_clicks.click(row.message->id, modifiers, row.isSelectionMode, clickCount,
                                        CardClickTracker::Clock::now());
    if (outcome == CardClickTracker::Outcome::openInNewWindow)
        callbacks.onOpenInNewWindow();
    else
        callbacks.onSelect(modifiers);
}

void MessageCardList::startDrag(const MessageListItem& item) {
    const MessageRowInputs row = makeMessageRowInputs(rowSources(m_areas), item.row.message);
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the data, so the smart pointer has to let go of it.
    drag->setMimeData(makeMessageDragMimeData(row.dragPayload).release());
    const QPixmap preview = messageDragPreview(row, palette(), devicePixelRatioF());
    drag->setPixmap(preview);
    // The hot spot is in logical pixels while the pixmap's height is in device pixels: 80 high at
    // a ratio of 2 gives 20, the middle of a preview 40 high.
    drag->setHotSpot(QPoint(12, int(preview.height() / preview.devicePixelRatio() / 2)));
    // This blocks until the drop or a cancel. Moving is the default, and a target may also copy.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void MessageCardList::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    // An empty key lets the last hovered card fade out instead of staying lit.
    setHover(QString(), CardArea::none, false);
}

// Returns null if the message is no longer in the list, so callers have to check the result.
QMenu* MessageCardList::makeContextMenu(const std::string& messageId, QWidget* parent) {
    const int index = m_model.rowOfMessage(messageId);
    if (index < 0)
        return nullptr;
    return makeMessageCardMenu(m_areas, m_model.item(index).row.message, parent);
}

void MessageCardList::contextMenuEvent(QContextMenuEvent* event) {
    // Delivered through the viewport, so the position is the viewport's.
    const Hit hit = hitAt(event->pos());
    if (hit.row < 0 || m_model.item(hit.row).kind != MessageListItem::Kind::message)
        return;
    QMenu* menu = makeContextMenu(m_model.item(hit.row).row.message->id, this);
    if (!menu)
        return;
    // popup() returns at once while the menu stays open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool MessageCardList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        QString text;
        if (hit.row >= 0 && m_model.item(hit.row).kind == MessageListItem::Kind::message)
            text = cardTooltip(m_model.item(hit.row).row, hit.area);
        // Moving to a part without a tip has to hide the previous one, or it would stay up for the
        // wrong part.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        // Handled here in full, so the base class does not go on to look for a tooltip in the
        // model.
        return true;
    }
    return QListView::viewportEvent(event);
}

void MessageCardList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    updatePinnedHeader();
}

void MessageCardList::scrollContentsBy(int dx, int dy) {
    // The base class moves the rows first; the header is then placed by their new positions.
    QListView::scrollContentsBy(dx, dy);
    updatePinnedHeader();
}

void MessageCardList::keyPressEvent(QKeyEvent* event) {
    // The main window owns the list's keys; the list itself does not move a current row.
    QWidget::keyPressEvent(event);
}

void MessageCardList::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base class opens its own, as two painters
        // must not be active on one widget at the same time.
        QPainter painter(viewport());
        painter.fillRect(event->rect(), listFill(m_areas.preferences.visualVibe(), colorScheme(palette())));
    }
    QListView::paintEvent(event);
}

void MessageCardList::updatePinnedHeader() {
    const std::vector<MessageListItem>& items = m_model.items();
    // The viewport's rectangle in the list's coordinates, which is what the header, a child of the
    // list, is placed in.
    const QRect area = viewport()->geometry();
    const QModelIndex top = indexAt(QPoint(area.width() / 2, 0));
    // No header is pinned for an empty list or for one that does not begin with a section header,
    // that is, one that is not grouped.
    if (!top.isValid() || items.empty() || items.front().kind != MessageListItem::Kind::sectionHeader) {
        m_pinned->hide();
        return;
    }
    // The header of the section the top row belongs to, pushed up by the next section's header.
    const int section = items[std::size_t(top.row())].section;
    int headerRow = -1;
    int nextHeaderRow = -1;
    // Sections are numbered consecutively, so the header that follows is the one numbered one
    // higher; in the last section there is none and nothing pushes.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind != MessageListItem::Kind::sectionHeader)
            continue;
        if (items[i].section == section)
            headerRow = int(i);
        else if (items[i].section == section + 1)
            nextHeaderRow = int(i);
    }
    if (headerRow < 0) {
        m_pinned->hide();
        return;
    }
    const int height = int(MessageCardDelegate::sectionHeaderHeight());
    int y = 0;
    if (nextHeaderRow >= 0) {
        const int nextTop = visualRect(m_model.index(nextHeaderRow)).top();
        // With a header 24 high, a next header at 30 leaves y at 0, and one at 10 gives -14, so
        // the pinned header slides up just as far as the next one needs.
        y = std::min(0, nextTop - height);
    }
    m_pinned->setContent(items[std::size_t(headerRow)].headerText, items[std::size_t(headerRow)].row.vibe);
    m_pinned->setGeometry(area.left(), area.top() + y, area.width(), height);
    m_pinned->show();
    // The viewport is a sibling, so the header has to be lifted above it to be seen.
    m_pinned->raise();
}

void MessageCardList::scrollSelectedIntoView() {
    const std::optional<std::string>& selected = m_areas.reader.selectedMessageId();
    if (!selected)
        return;
    // Rows may have just changed; without the pending layout the rectangle below would describe
    // the old positions.
    executeDelayedItemsLayout();
    const int row = m_model.rowOfMessage(*selected);
    if (row < 0)
        return;
    const QRect rect = visualRect(m_model.index(row));
    // Rows under the pinned header are not visible.
    const int topInset = m_pinned->isVisible() ? m_pinned->height() : 0;
    QScrollBar* bar = verticalScrollBar();
    int target = bar->value();
    // The view moves only as far as needed. With an inset of 24, a row whose top is at 10 scrolls
    // back by 14; in a viewport 600 high, a row whose bottom is at 649 scrolls on by 50, to the
    // last visible pixel line at 599.
    if (rect.top() < topInset)
        target += rect.top() - topInset;
    else if (rect.bottom() > viewport()->height())
        target += rect.bottom() - viewport()->height() + 1;
    target = std::clamp(target, bar->minimum(), bar->maximum());
    if (target == bar->value())
        return;
    // A scroll still running is replaced, and the new one starts from where the bar is now, so
    // quick steps through the messages do not jump.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

void MessageCardList::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    // The bar was given a resolved colour, which does not follow the palette by itself, so it is
    // styled again.
    if (event->type() == QEvent::PaletteChange)
        applySlimScrollBar(*verticalScrollBar(), quaternaryLabel(palette()));
}

} // namespace tessary
