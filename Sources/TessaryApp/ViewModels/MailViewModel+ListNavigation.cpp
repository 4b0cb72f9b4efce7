// Choosing messages in the list: the single selection the reader shows and the checked set the
// batch operations work on, by clicks (Shift, Ctrl), check boxes and the keyboard.
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include <QPointer>

#include <algorithm>

namespace tessary {

namespace {

// Keeps the reader's selected message, the checked set and the range anchor in step as the user
// picks messages. Modified clicks and keyboard extension change the checked set and set the
// reader's id directly, while plain clicks, steps and jumps go through selectMessage. Ranges are
// computed from row positions but kept as ids, so positions are looked up afresh for each action
// and an id may no longer be found. Leaving selection mode through these methods leaves the
// checked set empty.
std::optional<std::size_t> indexOf(const std::vector<MessageRow>& rows, const std::string& id) {
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const MessageRow& row) { return row->id == id; });
    if (found == rows.end()) return std::nullopt;
    return static_cast<std::size_t>(found - rows.begin());
}

// Both ends are included and may come in either order: 4 and 2 give rows 2, 3 and 4. Both must be
// valid positions, since rows are read without a bounds check.
std::unordered_set<std::string> idsBetween(const std::vector<MessageRow>& rows, std::size_t a,
                                           std::size_t b) {
    std::unordered_set<std::string> ids;
    for (std::size_t i = std::min(a, b); i <= std::max(a, b); ++i) ids.insert(rows[i]->id);
    return ids;
}

} // namespace

void MailViewModel::toggleSelectionMode() {
    m_list->setIsSelectionMode(!m_list->isSelectionMode());
    if (m_list->isSelectionMode()) return;
    m_list->setCheckedMessageIds({});
    // The anchor returns to the open message, so the next range does not start from a row that was
    // merely checked earlier.
    m_list->setSelectionAnchorId(m_reader->selectedMessageId());
}

void MailViewModel::toggleChecked(const std::string& messageId) {
    auto checked = m_list->checkedMessageIds();
    // erase returns 0 when the id was not in the set, and that is the case in which it has to be
    // added.
    if (!checked.erase(messageId)) checked.insert(messageId);
    m_list->setCheckedMessageIds(std::move(checked));
    m_list->setSelectionAnchorId(messageId);
}

// Shift is tested first, so Shift with Ctrl is a range click that adds to the checked set. Ctrl
// alone toggles one message, and a click without either toggles in selection mode and opens the
// message outside it.
void MailViewModel::handleMessageClick(const MailMessage& message, Qt::KeyboardModifiers modifiers) {
    const std::vector<MessageRow> rows = orderedListMessages();
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    if (shift) {
        // The range starts at the stored anchor, else at the open message, else at the first row.
        std::optional<std::string> anchor =
            m_list->selectionAnchorId() ? m_list->selectionAnchorId() : m_reader->selectedMessageId();
        if (!anchor && !rows.empty()) anchor = rows.front()->id;
        const auto anchorIndex = anchor ? indexOf(rows, *anchor) : std::nullopt;
        const auto clickedIndex = indexOf(rows, message.id);
        m_list->setIsSelectionMode(true);
        // The anchor or the clicked message may not be among the current rows. No range can be
        // formed then, so the clicked message is added on its own and becomes the new anchor.
        if (!anchorIndex || !clickedIndex) {
            auto checked = m_list->checkedMessageIds();
            checked.insert(message.id);
            m_list->setCheckedMessageIds(std::move(checked));
            m_list->setSelectionAnchorId(message.id);
            m_reader->setSelectedMessageId(message.id);
            return;
        }
        auto range = idsBetween(rows, *anchorIndex, *clickedIndex);
        if (command) range.insert(m_list->checkedMessageIds().begin(), m_list->checkedMessageIds().end());
        m_list->setCheckedMessageIds(std::move(range));
        // The anchor stays where it was, so later Shift clicks measure from the same row. With the
        // anchor at row 2, a click on row 5 checks 2 to 5, and a following click on row 3 leaves 2
        // and 3 checked.
        m_list->setSelectionAnchorId(anchor);
        m_reader->setSelectedMessageId(message.id);
        return;
    }
    if (command) {
        auto checked = m_list->checkedMessageIds();
        // With A open, a first Ctrl click on B checks both. A Ctrl click on A itself skips the
        // extra insert, because the toggle below would otherwise remove A again and end the mode
        // at once.
        if (!m_list->isSelectionMode()) {
            m_list->setIsSelectionMode(true);
            // The open message becomes the first checked one.
            if (m_reader->selectedMessageId() && *m_reader->selectedMessageId() != message.id) checked.insert(*m_reader->selectedMessageId());
        }
        if (checked.erase(message.id)) {
            // Unchecking the last message ends selection mode, so the next plain click opens a
            // message again.
            if (checked.empty()) m_list->setIsSelectionMode(false);
        } else {
            checked.insert(message.id);
        }
        m_list->setCheckedMessageIds(std::move(checked));
        m_list->setSelectionAnchorId(message.id);
        m_reader->setSelectedMessageId(message.id);
        return;
    }
    if (m_list->isSelectionMode()) {
        toggleChecked(message.id);
        return;
    }
    m_list->setCheckedMessageIds({});
    m_list->setSelectionAnchorId(message.id);
    selectMessage(message.id, true);
}

// The anchor stays fixed while the reader's message is the moving end. With the anchor at row 1
// and row 3 open, an offset of 1 checks rows 1 to 4, and a following offset of -1 shrinks that to
// 1 to 3.
void MailViewModel::extendSelectionByKeyboard(int offset) {
    const std::vector<MessageRow> rows = orderedListMessages();
    if (rows.empty()) return;
    const std::string anchor = m_list->selectionAnchorId() ? *m_list->selectionAnchorId()
                               : m_reader->selectedMessageId() ? *m_reader->selectedMessageId()
                                                     : rows.front()->id;
    const std::string moving = m_reader->selectedMessageId() ? *m_reader->selectedMessageId() : anchor;
    const auto movingIndex = indexOf(rows, moving);
    const auto anchorIndex = indexOf(rows, anchor);
    if (!movingIndex || !anchorIndex) return;
    const auto last = static_cast<long long>(rows.size()) - 1;
    // The sum is done in signed numbers, because -1 from row 0 would wrap round in size_t.
    // Clamping keeps the target between the first and the last row.
    const auto target = static_cast<std::size_t>(std::clamp(static_cast<long long>(*movingIndex) + offset, 0LL, last));
    // The anchor may have come from a fallback. It is stored so that the next key press extends
    // from the same row.
    m_list->setSelectionAnchorId(anchor);
    m_list->setIsSelectionMode(true);
    m_list->setCheckedMessageIds(idsBetween(rows, target, *anchorIndex));
    m_reader->setSelectedMessageId(rows[target]->id);
    raiseKeyboardScrollTrigger();
}

// Replaces the checked set with the visible messages; ids checked before that are not visible are
// dropped.
void MailViewModel::selectAllVisibleMessages() {
    m_list->setIsSelectionMode(true);
    std::unordered_set<std::string> all;
    for (const MailMessage& row : m_list->visibleMessages()) all.insert(row.id);
    m_list->setCheckedMessageIds(std::move(all));
}

void MailViewModel::clearCheckedMessages() {
    m_list->setCheckedMessageIds({});
    m_list->setIsSelectionMode(false);
}

bool MailViewModel::canSelectPreviousMessage() const {
    if (!m_reader->selectedMessageId()) return false;
    const auto index = indexOf(m_list->visibleMessages(), *m_reader->selectedMessageId());
    return index && *index > 0;
}

bool MailViewModel::canSelectNextMessage() const {
    if (!m_reader->selectedMessageId()) return false;
    const auto index = indexOf(m_list->visibleMessages(), *m_reader->selectedMessageId());
    // Adding 1 to the index avoids subtracting from an unsigned size. In a list of 3, index 2
    // gives 3 < 3, so there is no next message.
    return index && *index + 1 < m_list->visibleMessages().size();
}

// Moves the open message by offset rows and stops at the ends: from row 3 of 5, +10 goes to row 4
// and -10 to row 0. Any selection mode is ended first, even if the message then stays the same.
QCoro::Task<> MailViewModel::selectAdjacentMessage(int offset) {
    const std::vector<MessageRow> rows = orderedListMessages();
    if (rows.empty()) co_return;
    QPointer<MailViewModel> self(this);
    if (m_list->isSelectionMode()) {
        m_list->setIsSelectionMode(false);
        m_list->setCheckedMessageIds({});
    }
    const auto current = m_reader->selectedMessageId() ? indexOf(rows, *m_reader->selectedMessageId()) : std::nullopt;
    // With nothing open, or with the open message not among the rows, the first row is opened
    // whatever the offset.
    if (!current) {
        const std::optional<std::string> first = rows.front()->id;
        m_list->setSelectionAnchorId(first);
        co_await selectMessage(first, true);
        co_return;
    }
    const auto last = static_cast<long long>(rows.size()) - 1;
    long long target = std::min(static_cast<long long>(*current) + offset, last);
    if (target < 0) {
        if (*current == 0) co_return; // already at the top
        target = 0;
    }
    // At the end of the list the target is the current row, and returning here avoids selecting
    // the same message again.
    if (target == static_cast<long long>(*current)) co_return;
    const std::optional<std::string> id = rows[static_cast<std::size_t>(target)]->id;
    m_list->setSelectionAnchorId(id);
    co_await selectMessage(id, true);
    if (self) raiseKeyboardScrollTrigger();
}

// Selects the message in place if it is loaded and the sidebar is not on a tool page. Otherwise it
// switches to the unified inbox first.
QCoro::Task<> MailViewModel::jumpToMessage(std::string messageId) {
    QPointer<MailViewModel> self(this);
    m_desktop.activateApplication();
    const bool listed = std::any_of(m_list->messages().begin(), m_list->messages().end(),
                                    [&](const MailMessage& row) { return row.id == messageId; });
    const std::optional<std::string> target = messageId;
    if (m_navigation->selection().kind() != SidebarSelection::Kind::tool && listed) {
        co_await selectMessage(target, true);
        if (self) raiseKeyboardScrollTrigger();
        co_return;
    }
    // The search and the quick filter are reset before the switch, so that neither carries over
    // and hides the message.
    m_navigation->setSearchQuery(QString());
    m_navigation->setQuickFilter(MessageQuickFilter::all);
    co_await m_navigation->show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox),
                                Navigation::AccountFilter::clear, Navigation::Checked::keep);
    if (!self) co_return;
    co_await selectMessage(target, true);
    if (self) raiseKeyboardScrollTrigger();
}

} // namespace tessary
