// The wake observer against a private message bus on which the test stands in for logind.
#include "Desktop/LogindWakeObserver.h"
#include "QtTestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using namespace std::chrono_literals;

// A bus daemon of the test's own, ended with the test.
class PrivateBus {
public:
    PrivateBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted(10'000) && m_daemon.waitForReadyRead(10'000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5'000)) m_daemon.kill();
    }
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(m_address, name); }
    const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

void announceSleep(const QDBusConnection& from, bool goingToSleep) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << goingToSleep;
    from.send(signal);
}

TEST(LogindWakeObserver, OnlyLogindsResumeAnnouncementWakesWhileTheTokenLives) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QDBusConnection logind = bus.connect(QStringLiteral("logind"));
    QDBusConnection impostor = bus.connect(QStringLiteral("impostor"));
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    LogindWakeObserver observer(bus.connect(QStringLiteral("observer")));
    int wakes = 0;
    std::shared_ptr<void> token = observer.observeWake([&] { ++wakes; });
    ASSERT_TRUE(token);

    // The match on logind's name may take a moment to be in place: announce until one arrives.
    ASSERT_TRUE(testing::waitUntil([&] {
        if (wakes == 0) announceSleep(logind, false);
        return wakes > 0;
    }));
    testing::spinFor(300ms);
    const int settled = wakes;

    // Going to sleep is no wake, nor is the resume announced by a sender that does not own
    // logind's name.
    announceSleep(logind, true);
    announceSleep(impostor, false);
    testing::spinFor(300ms);
    EXPECT_EQ(wakes, settled);
    announceSleep(logind, false);
    ASSERT_TRUE(testing::waitUntil([&] { return wakes == settled + 1; }));

    token.reset();
    announceSleep(logind, false);
    testing::spinFor(300ms);
    EXPECT_EQ(wakes, settled + 1);

    for (const char* name : {"logind", "impostor", "observer"}) QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
}

TEST(LogindWakeObserver, WithoutABusTheRegistrationIsKeptAndNothingHappens) {
    LogindWakeObserver observer(QDBusConnection(QStringLiteral("never connected")));
    int wakes = 0;
    std::shared_ptr<void> token = observer.observeWake([&] { ++wakes; });
    EXPECT_TRUE(token);
    testing::spinFor(50ms);
    EXPECT_EQ(wakes, 0);
}

} // namespace
} // namespace tessary
