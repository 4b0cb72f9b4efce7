// Turns SIGTERM and SIGINT into an orderly quit on the GUI thread: the handler only writes a byte
// to a pipe, and a notifier on the event loop reads it and runs the quit callback.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tessary {

class QuitSignals : public QObject {
    Q_OBJECT

public:
    // One per process; `onQuit` runs on the GUI thread, once per signal received.
    explicit QuitSignals(std::function<void()> onQuit, QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    std::function<void()> m_onQuit;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace tessary
