/*
 * Decides whether a click on a card selects or opens it, from the time of that card's last single
 * click, and separately counts quick presses close together.
 */
#include "Views/MessageList/CardClickTracker.h"

#include <QLineF>

namespace tessary {

namespace {
// How far the pointer may move between the clicks of a double click.
constexpr double kClickSlop = 5;
} // namespace

CardClickTracker::Outcome CardClickTracker::click(const std::string& messageId, Qt::KeyboardModifiers modifiers,
                                                   bool isSelectionMode, int clickCount, Clock::time_point now) {
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) {
        // Forgetting the time keeps the next plain click from pairing with one made before the
        // modified click.
        m_lastTap.erase(messageId);
        return Outcome::select;
    }
    if (isSelectionMode)
        return Outcome::select;
    const auto last = m_lastTap.find(messageId);
    const bool isDouble = clickCount > 1 || (last != m_lastTap.end() && now - last->second < kDoubleClickInterval);
    if (isDouble) {
        // Makes a third click start afresh: clicks of count 1 at 0, 200 and 400 ms give select,
        // open, select.
        m_lastTap.erase(messageId);
        return Outcome::openInNewWindow;
    }
    m_lastTap[messageId] = now;
    return Outcome::select;
}

void CardClickTracker::retain(const std::unordered_set<std::string>& messageIds) {
    std::erase_if(m_lastTap, [&](const auto& entry) { return !messageIds.contains(entry.first); });
}

int ClickCounter::press(const QPointF& globalPosition, CardClickTracker::Clock::time_point now,
                        std::chrono::milliseconds interval) {
    // Compares with the previous press, not the first: at an interval of 500 ms, presses at 0, 400
    // and 800 ms count 1, 2, 3.
    const bool continues = m_count > 0 && now - m_time <= interval &&
                           QLineF(globalPosition, m_position).length() <= kClickSlop;
    m_count = continues ? m_count + 1 : 1;
    m_position = globalPosition;
    m_time = now;
    return m_count;
}

} // namespace tessary
