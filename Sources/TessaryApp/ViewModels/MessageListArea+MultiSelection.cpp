// Choosing messages in the list: the single selection the reader shows and the checked set the
// batch operations work on, by clicks (Shift, Ctrl), check boxes and the keyboard.
#include "ViewModels/MessageListArea.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include <QPointer>

#include <algorithm>

namespace tessary {

namespace {

// Linear search by id. Callers must handle the empty result, because a remembered id such as the
// anchor or the open message need not be among the rows any more.
std::optional<std::size_t> indexOf(const std::vector<MessageRow>& rows, const std::string& id) {
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const MessageRow& row) { return row->id == id; });
    if (found == rows.end()) return std::nullopt;
    return static_cast<std::size_t>(found - rows.begin());
}

// Both ends are included and may come in either order: a = 5 and b = 2 collect rows 2, 3, 4 and 5.
// Both must be valid indexes into rows, as nothing is checked here.
std::unordered_set<std::string> idsBetween(const std::vector<MessageRow>& rows, std::size_t a,
                                           std::size_t b) {
    std::unordered_set<std::string> ids;
    for (std::size_t i = std::min(a, b); i <= std::max(a, b); ++i) ids.insert(rows[i]->id);
    return ids;
}

} // namespace

// Turning the mode on leaves the checked set and the anchor as they are. Turning it off empties
// the set and puts the anchor back on the open message, so the next Shift click measures from
// there.
void MessageListArea::toggleSelectionMode() {
    setIsSelectionMode(!isSelectionMode());
    if (isSelectionMode()) return;
    setCheckedMessageIds({});
    setSelectionAnchorId(m_reader.selectedMessageId());
}

void MessageListArea::toggleChecked(const std::string& messageId) {
    auto checked = checkedMessageIds();
    // erase returns how many ids it removed, so 0 means the message was not checked and has to be
    // added. Unlike a Ctrl click, unchecking the last message here leaves selection mode on.
    if (!checked.erase(messageId)) checked.insert(messageId);
    setCheckedMessageIds(std::move(checked));
    setSelectionAnchorId(messageId);
}

void MessageListArea::handleMessageClick(const MailMessage& message, Qt::KeyboardModifiers modifiers) {
    // The rows are taken in the order shown, sections included, so that a range covers what lies
    // between the two rows on screen.
    const std::vector<MessageRow> rows = orderedListMessages();
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    // Shift is tested before Ctrl, so both together mean a range that is added to the set, not a
    // toggle.
    if (shift) {
        // The range starts at the stored anchor, else at the open message, else at the first row.
        std::optional<std::string> anchor =
            selectionAnchorId() ? selectionAnchorId() : m_reader.selectedMessageId();
        if (!anchor && !rows.empty()) anchor = rows.front()->id;
        const auto anchorIndex = anchor ? indexOf(rows, *anchor) : std::nullopt;
        const auto clickedIndex = indexOf(rows, message.id);
        setIsSelectionMode(true);
        // Without both ends in the current list there is no range to take. The clicked message is
        // added to what is already checked and becomes the new anchor.
        if (!anchorIndex || !clickedIndex) {
            auto checked = checkedMessageIds();
            checked.insert(message.id);
            setCheckedMessageIds(std::move(checked));
            setSelectionAnchorId(message.id);
            m_reader.setSelectedMessageId(message.id);
            return;
        }
        auto range = idsBetween(rows, *anchorIndex, *clickedIndex);
        // Shift alone replaces the checked set with the range; with Ctrl the earlier checks are
        // kept as well.
        if (command) range.insert(checkedMessageIds().begin(), checkedMessageIds().end());
        setCheckedMessageIds(std::move(range));
        // The anchor stays where it was, not on the clicked row, so the next Shift click measures
        // from the same place: with the anchor on row 2, a click on row 5 checks 2 to 5, then one
        // on row 3 checks 2 to 3.
        setSelectionAnchorId(anchor);
        m_reader.setSelectedMessageId(message.id);
        return;
    }
    if (command) {
        auto checked = checkedMessageIds();
        // When the mode starts, the open message joins the set unless it is the one clicked.
        // Otherwise the erase below would remove it again and end the mode at once.
        if (!isSelectionMode()) {
            setIsSelectionMode(true);
            // The open message becomes the first checked one.
            if (m_reader.selectedMessageId() && *m_reader.selectedMessageId() != message.id) checked.insert(*m_reader.selectedMessageId());
        }
        // With A open, Ctrl clicking B checks A and B, clicking A then leaves B, and clicking B
        // empties the set, which ends selection mode.
        if (checked.erase(message.id)) {
            if (checked.empty()) setIsSelectionMode(false);
        } else {
            checked.insert(message.id);
        }
        setCheckedMessageIds(std::move(checked));
        setSelectionAnchorId(message.id);
        m_reader.setSelectedMessageId(message.id);
        return;
    }
    // In selection mode a plain click works like the check box and leaves the open message alone.
    if (isSelectionMode()) {
        toggleChecked(message.id);
        return;
    }
    setCheckedMessageIds({});
    setSelectionAnchorId(message.id);
    selectMessage(message.id, true);
}

// One end of the range is the anchor, the other the open message, which moves by offset. With the
// anchor on row 2 and row 4 open, +1 checks rows 2 to 5, and -1 instead checks rows 2 to 3.
void MessageListArea::extendSelectionByKeyboard(int offset) {
    const std::vector<MessageRow> rows = orderedListMessages();
    if (rows.empty()) return;
    const std::string anchor = selectionAnchorId() ? *selectionAnchorId()
                               : m_reader.selectedMessageId() ? *m_reader.selectedMessageId()
                                                     : rows.front()->id;
    const std::string moving = m_reader.selectedMessageId() ? *m_reader.selectedMessageId() : anchor;
    const auto movingIndex = indexOf(rows, moving);
    const auto anchorIndex = indexOf(rows, anchor);
    if (!movingIndex || !anchorIndex) return;
    const auto last = static_cast<long long>(rows.size()) - 1;
    // The sum is signed, so that offset -1 on row 0 gives -1 and is clamped to 0, where an
    // unsigned index would wrap to a huge value.
    const auto target = static_cast<std::size_t>(std::clamp(static_cast<long long>(*movingIndex) + offset, 0LL, last));
    // Stored even when it came from a fallback, because the open message moves below and could not
    // serve as the fixed end next time.
    setSelectionAnchorId(anchor);
    setIsSelectionMode(true);
    // The set is replaced, not extended, so rows drop out again when the moving end comes back
    // towards the anchor.
    setCheckedMessageIds(idsBetween(rows, target, *anchorIndex));
    m_reader.setSelectedMessageId(rows[target]->id);
    m_navigation.raiseKeyboardScrollTrigger();
}

void MessageListArea::selectAllVisibleMessages() {
    setIsSelectionMode(true);
    std::unordered_set<std::string> all;
    // A collapsed conversation is one visible row, so only that row's id is checked, not those of
    // its other members.
    for (const MailMessage& row : visibleMessages()) all.insert(row.id);
    setCheckedMessageIds(std::move(all));
}

void MessageListArea::clearCheckedMessages() {
    setCheckedMessageIds({});
    setIsSelectionMode(false);
}

bool MessageListArea::canSelectPreviousMessage() const {
    if (!m_reader.selectedMessageId()) return false;
    const auto index = indexOf(visibleMessages(), *m_reader.selectedMessageId());
    return index && *index > 0;
}

bool MessageListArea::canSelectNextMessage() const {
    if (!m_reader.selectedMessageId()) return false;
    const auto index = indexOf(visibleMessages(), *m_reader.selectedMessageId());
    // Adding 1 to the index avoids subtracting from the unsigned size. With 3 rows, index 1 gives
    // 2 < 3 and index 2 gives 3 < 3, which is false.
    return index && *index + 1 < visibleMessages().size();
}

QCoro::Task<> MessageListArea::selectAdjacentMessage(int offset) {
    const std::vector<MessageRow> rows = orderedListMessages();
    if (rows.empty()) co_return;
    // The area may be destroyed while the coroutine waits. The pointer then reads as null, and no
    // member may be touched after that.
    QPointer<MessageListArea> self(this);
    if (isSelectionMode()) {
        setIsSelectionMode(false);
        setCheckedMessageIds({});
    }
    const auto current = m_reader.selectedMessageId() ? indexOf(rows, *m_reader.selectedMessageId()) : std::nullopt;
    // With nothing open, or an open message that is not in the list, the first row is chosen
    // whatever the offset.
    if (!current) {
        const std::optional<std::string> first = rows.front()->id;
        setSelectionAnchorId(first);
        co_await selectMessage(first, true);
        co_return;
    }
    const auto last = static_cast<long long>(rows.size()) - 1;
    // An offset past an end stops at that end: with 10 rows, row 8 and offset 5 give row 9, and
    // row 2 with offset -5 gives -3 and then row 0.
    long long target = std::min(static_cast<long long>(*current) + offset, last);
    if (target < 0) {
        if (*current == 0) co_return; // already at the top
        target = 0;
    }
    // The move ended on the open message, for instance at the bottom of the list, so it is not
    // selected again.
    if (target == static_cast<long long>(*current)) co_return;
    const std::optional<std::string> id = rows[static_cast<std::size_t>(target)]->id;
    setSelectionAnchorId(id);
    co_await selectMessage(id, true);
    if (self) m_navigation.raiseKeyboardScrollTrigger();
}

QCoro::Task<> MessageListArea::jumpToMessage(std::string messageId) {
    QPointer<MessageListArea> self(this);
    m_context.desktop().activateApplication();
    const bool listed = std::any_of(messages().begin(), messages().end(),
                                    [&](const MailMessage& row) { return row.id == messageId; });
    const std::optional<std::string> target = messageId;
    // The current list is kept only when it shows mail and already holds the message. Otherwise
    // the search and the quick filter are cleared, so that neither narrows the unified inbox the
    // message is then opened in.
    if (m_navigation.selection().kind() != SidebarSelection::Kind::tool && listed) {
        co_await selectMessage(target, true);
        if (self) m_navigation.raiseKeyboardScrollTrigger();
        co_return;
    }
    m_navigation.setSearchQuery(QString());
    m_navigation.setQuickFilter(MessageQuickFilter::all);
    co_await m_navigation.show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox),
                                Navigation::AccountFilter::clear, Navigation::Checked::keep);
    if (!self) co_return;
    co_await selectMessage(target, true);
    if (self) m_navigation.raiseKeyboardScrollTrigger();
}

} // namespace tessary
