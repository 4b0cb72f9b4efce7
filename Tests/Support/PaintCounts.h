// Counts the paint events each of some widgets receives, for tests of what a change repaints.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <unordered_map>
#include <vector>

namespace tessary::testing {

// Installs itself as an event filter on the given widgets and tallies their paint events by
// pointer, until reset starts the count again.
class PaintCounts : public QObject {
public:
    explicit PaintCounts(std::vector<QWidget*> widgets) : m_widgets(std::move(widgets)) {
        for (QWidget* widget : m_widgets) widget->installEventFilter(this);
    }
    // A widget not painted since the last reset has no entry and counts as 0.
    int of(QWidget* widget) const { return m_counts.contains(widget) ? m_counts.at(widget) : 0; }
    int total() const {
        int sum = 0;
        for (const auto& [widget, count] : m_counts) sum += count;
        return sum;
    }
    void reset() { m_counts.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++m_counts[static_cast<QWidget*>(watched)];
        // False passes the event on; true would keep the widget from painting.
        return false;
    }

private:
    std::vector<QWidget*> m_widgets;
    std::unordered_map<QWidget*, int> m_counts;
};

} // namespace tessary::testing
