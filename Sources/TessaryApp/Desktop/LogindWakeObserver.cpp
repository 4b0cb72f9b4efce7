// logind's PrepareForSleep signal turned into wake notifications.
#include "Desktop/LogindWakeObserver.h"

namespace tessary {

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString prepareForSleepSignal = QStringLiteral("PrepareForSleep");

} // namespace

LogindWakeObserver::LogindWakeObserver(QDBusConnection bus) : m_bus(std::move(bus)) {}

// The returned pointer owns the relay: the caller must keep it for as long as it wants wake calls.
// Though typed as void, it still runs the relay's destructor when the last copy goes, which ends
// the subscription.
std::shared_ptr<void> LogindWakeObserver::observeWake(std::function<void()> handler) {
    return std::make_shared<detail::LogindSleepRelay>(m_bus, std::move(handler));
}

namespace detail {

LogindSleepRelay::LogindSleepRelay(QDBusConnection bus, std::function<void()> handler)
    : m_bus(std::move(bus)), m_handler(std::move(handler)) {
    if (!m_bus.isConnected()) return;
    // The slot's bool must match the signal's single boolean argument. The result is kept so that
    // the destructor disconnects only what was connected.
    m_connected = m_bus.connect(logindService, logindPath, logindManager, prepareForSleepSignal, this,
                                SLOT(prepareForSleep(bool)));
}

LogindSleepRelay::~LogindSleepRelay() {
    // Repeats the arguments of connect(), since the bus finds the subscription by them.
    if (m_connected)
        m_bus.disconnect(logindService, logindPath, logindManager, prepareForSleepSignal, this, SLOT(prepareForSleep(bool)));
}

void LogindSleepRelay::prepareForSleep(bool goingToSleep) {
    // The same signal with true comes before the sleep.
    if (!goingToSleep && m_handler) m_handler();
}

} // namespace detail

} // namespace tessary
