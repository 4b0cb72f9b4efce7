// What both sides of the start-up benchmark run in their process: the first paint of the main
// window is reported (and, for the program, the first paint once its panes are up), then the
// resident memory of the process and of the processes it started, and the process quits.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <unistd.h>
#include <vector>

namespace tessary::bench {

inline constexpr const char* startVariable = "TESSARY_BENCH_START_NS";

inline double nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

inline double msSinceStart() { return (nowNs() - QByteArray(std::getenv(startVariable)).toDouble()) / 1e6; }

// Resident memory in kB of a process, and of every process below it.
inline long residentKB(int pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    static const QRegularExpression line(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLong();
}
inline std::vector<int> descendants(int pid) {
    std::vector<int> found;
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly)) return found;
    for (const QByteArray& word : children.readAll().split(' ')) {
        if (word.trimmed().isEmpty()) continue;
        const int child = word.trimmed().toInt();
        found.push_back(child);
        for (int below : descendants(child)) found.push_back(below);
    }
    return found;
}

// Reports the first paint of a main window, then the first paint once `panesUp` holds for it (the
// bare window: at once; the program: its panes are shown), then, 2 s later so the window can settle
// (the list loads, the web engine starts), the memory; and quits. `panesUp` null: no panes line.
class PaintProbe : public QObject {
public:
    explicit PaintProbe(std::function<bool(QMainWindow*)> panesUp) : m_panesUp(std::move(panesUp)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* window = qobject_cast<QMainWindow*>(static_cast<QWidget*>(watched)->window());
        if (!window) return false;
        // Counted once the paint has been delivered: the next turn of the event loop.
        if (!m_firstPaint) {
            m_firstPaint = true;
            QTimer::singleShot(0, this, [] { std::printf("first-paint %.2f\n", msSinceStart()); });
        }
        if (!m_panesPaint && (!m_panesUp || m_panesUp(window))) {
            m_panesPaint = true;
            const bool report = bool(m_panesUp);
            QTimer::singleShot(0, this, [report] {
                if (report) std::printf("panes-paint %.2f\n", msSinceStart());
                QTimer::singleShot(2000, [] {
                    long children = 0;
                    for (int pid : descendants(int(getpid()))) children += residentKB(pid);
                    std::printf("rss %ld %ld\n", residentKB(int(getpid())), children);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            });
        }
        return false;
    }

private:
    std::function<bool(QMainWindow*)> m_panesUp;
    bool m_firstPaint = false;
    bool m_panesPaint = false;
};

} // namespace tessary::bench
