// Waiting on the GUI thread's event loop from a test: coroutines of the application resume there.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSettings>
#include <QThread>

#include <chrono>
#include <functional>

namespace tessary::testing {

// Clears the settings and keeps the view model from contacting any server behind the test's back:
// no automatic sync, no IDLE watcher.
inline void clearSettingsWithoutBackgroundSync() {
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("tessary.autoSyncInterval"), 0);
    settings.setValue(QStringLiteral("tessary.enableIMAPIdlePush"), false);
}

// Runs the event loop until `done` holds or the time is up; returns whether it holds.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::usleep(200);
    }
    return true;
}

// Runs the event loop for a while (lets queued work that should NOT happen have its chance).
inline void spinFor(std::chrono::milliseconds span) {
    QDeadlineTimer deadline(span);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
}

} // namespace tessary::testing
