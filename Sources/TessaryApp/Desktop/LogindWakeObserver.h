// The wake-from-sleep signal on a systemd desktop: logind announces PrepareForSleep(false) on the
// system bus when the computer has resumed.
#pragma once

#include "ViewModels/DesktopServices.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

namespace tessary {

class LogindWakeObserver final : public WakeObserver {
public:
    // Without a reachable bus (no system bus, a container) nothing is ever reported.
    explicit LogindWakeObserver(QDBusConnection bus = QDBusConnection::systemBus());

    std::shared_ptr<void> observeWake(std::function<void()> handler) override;

private:
    QDBusConnection m_bus;
};

namespace detail {
// Receives logind's signal for one registration; the registration ends with the object.
class LogindSleepRelay : public QObject {
    Q_OBJECT

public:
    LogindSleepRelay(QDBusConnection bus, std::function<void()> handler);
    ~LogindSleepRelay() override;

public slots:
    void prepareForSleep(bool goingToSleep);

private:
    QDBusConnection m_bus;
    std::function<void()> m_handler;
    bool m_connected = false;
};
} // namespace detail

} // namespace tessary
