// Click handling of the cards: which clicks select and which open the message in a window of its
// own, and the platform's click count (Qt reports at most a double click; the third click of a
// triple click is counted here with the platform's double-click interval).
#pragma once

#include <QPointF>
#include <Qt>

#include <chrono>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tessary {

class CardClickTracker {
public:
    using Clock = std::chrono::steady_clock;
    // A click this soon after the previous single click of the same card is a double click.
    static constexpr std::chrono::milliseconds kDoubleClickInterval{350};

    enum class Outcome { select, openInNewWindow };

    Outcome click(const std::string& messageId, Qt::KeyboardModifiers modifiers, bool isSelectionMode, int clickCount,
                  Clock::time_point now);

    // Drops the state of cards that left the list.
    void retain(const std::unordered_set<std::string>& messageIds);
    bool hasLastTap(const std::string& messageId) const { return m_lastTap.contains(messageId); }

private:
    std::unordered_map<std::string, Clock::time_point> m_lastTap;
};

// Counts presses that follow each other within the double-click interval and a few pixels.
class ClickCounter {
public:
    int press(const QPointF& globalPosition, CardClickTracker::Clock::time_point now, std::chrono::milliseconds interval);

private:
    int m_count = 0;
    QPointF m_position;
    CardClickTracker::Clock::time_point m_time{};
};

} // namespace tessary
