// The colour scheme in force: forced light and dark, and "system" following the desktop portal's
// color-scheme on a private session bus (dbus-run-session) where a small settings service of
// this test plays the portal; without a portal the palette's lightness decides.
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSignalSpy>

#include "PrivateSessionBus.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace tessary {
namespace {

using testing::PrivateSessionBus;

// Puts a colour scheme controller on a bus of its own and compares what it reports with the
// palette the application really has. PortalRig opens two connections, one for the fake portal and
// one for the controller. A test serves a PortalSettings object first, then builds the controller
// through queriedController, which returns once the first query is over; later changes go out as
// signals from the portal's side. The application palette is shared by all the tests, so the
// fixture resets it after each one.
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The portal's settings interface, as far as the colour scheme goes. `hasReadOne` false plays an
// older portal: only Read, whose answer is wrapped in one more variant.
class PortalSettings : public QDBusVirtualObject {
public:
    PortalSettings(uint scheme, bool hasReadOne = true) : m_scheme(scheme), m_hasReadOne(hasReadOne) {}

    void change(uint scheme, QDBusConnection& bus) {
        // The value is stored before the signal goes out, so a read that follows the signal gets
        // the new scheme.
        m_scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kSettingsInterface,
                                                         QStringLiteral("SettingChanged"));
        // The value is wrapped in QDBusVariant so that it travels as a D-Bus variant; a bare uint
        // would change the signature of the signal.
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_scheme)));
        bus.send(signal);
    }

    // An empty description is enough, since calls reach handleMessage whether or not it is
    // described here.
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> args = message.arguments();
        const bool asksScheme = args.size() == 2 && args[0].toString() == QStringLiteral("org.freedesktop.appearance") &&
                                args[1].toString() == QStringLiteral("color-scheme");
        // A question about another setting is answered with 0 instead of an error.
        const QVariant value = QVariant::fromValue(asksScheme ? m_scheme : uint(0));
        // For scheme 1 this sends variant(1), while Read below sends variant(variant(1)). Without
        // ReadOne the call falls through to the UnknownMethod error, as an older portal would
        // answer.
        if (message.member() == QStringLiteral("ReadOne") && m_hasReadOne)
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        if (message.member() == QStringLiteral("Read"))
            return connection.send(
                message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))));
        return connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
    }

private:
    // 1 means dark, 2 light and 0 no preference.
    uint m_scheme;
    bool m_hasReadOne;
};

class ColorSchemeTest : public ::testing::Test {
protected:
    void TearDown() override { QApplication::setPalette(QPalette()); }

    // Judges the palette itself, so a test can catch a controller that reports one scheme and
    // applies another.
    ColorScheme appPaletteScheme() const { return colorScheme(QApplication::palette()); }
};

// Serves `portal` on a bus of its own connection and returns a controller talking to it.
struct PortalRig {
    // Declared first and so destroyed last, after both connection handles.
    PrivateSessionBus bus;
    QDBusConnection service = bus.connect(QStringLiteral("portal-service"));
    QDBusConnection client = bus.connect(QStringLiteral("portal-client"));

    bool serve(QDBusVirtualObject* portal) {
        // The object is registered before the name is claimed, so whoever finds the name also
        // finds the settings behind it.
        return service.isConnected() && service.registerVirtualObject(kPortalPath, portal) &&
               service.registerService(kPortalService);
    }
    ~PortalRig() {
        // Connection names are shared by the whole process, so they are given up here for the next
        // test's rig to use again.
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-service"));
    }
};

std::unique_ptr<ColorSchemeController> queriedController(const QDBusConnection& bus) {
    auto controller = std::make_unique<ColorSchemeController>(bus);
    // The spy can only be attached once the constructor is done, so this relies on portalQueried
    // coming later, from the event loop. The signal is also expected when there is no portal.
    QSignalSpy queried(controller.get(), &ColorSchemeController::portalQueried);
    EXPECT_TRUE(queried.wait(5000));
    return controller;
}

TEST_F(ColorSchemeTest, forcedAppearancesPutOurPalettesInForce) {
    // Nothing was ever connected under this name, so the connection is a dead one and no portal
    // can take part.
    ColorSchemeController controller(QDBusConnection(QStringLiteral("no-bus")));
    QSignalSpy changed(&controller, &ColorSchemeController::colorSchemeChanged);
    controller.setAppearance(AppAppearance::dark);
    EXPECT_EQ(controller.colorScheme(), ColorScheme::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ColorSchemeController::darkPalette().color(QPalette::Window));
    controller.setAppearance(AppAppearance::light);
    EXPECT_EQ(controller.colorScheme(), ColorScheme::light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ColorSchemeController::lightPalette().color(QPalette::Window));
    // One signal for dark and one for light; a repeated signal would raise the count.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ColorSchemeTest, systemWithoutPortalFollowsThePalettesLightness) {
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QDBusConnection client = bus.connect(QStringLiteral("lonely-client"));
    ASSERT_TRUE(client.isConnected());
    {
        // The inner scope destroys the controller before its connection is closed by name below.
        auto controller = queriedController(client);
        EXPECT_FALSE(controller->portalScheme().has_value());
        EXPECT_EQ(controller->colorScheme(), appPaletteScheme());
        // After a forced dark, going back to system hands the desktop's palette back.
        controller->setAppearance(AppAppearance::dark);
        EXPECT_EQ(appPaletteScheme(), ColorScheme::dark);
        controller->setAppearance(AppAppearance::system);
        // Light is expected because the palette the tests start from is taken to be light.
        EXPECT_EQ(controller->colorScheme(), ColorScheme::light);
        EXPECT_EQ(appPaletteScheme(), ColorScheme::light);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("lonely-client"));
}

TEST_F(ColorSchemeTest, systemFollowsThePortalAndItsChanges) {
    PortalRig rig;
    PortalSettings portal(1);
    ASSERT_TRUE(rig.serve(&portal));
    auto controller = queriedController(rig.client);
    EXPECT_EQ(controller->portalScheme(), ColorScheme::dark);
    EXPECT_EQ(controller->colorScheme(), ColorScheme::dark);
    EXPECT_EQ(appPaletteScheme(), ColorScheme::dark);

    // Attached after the first query, so the switch to dark is not counted and the change to 2
    // must give exactly one signal.
    QSignalSpy changed(controller.get(), &ColorSchemeController::colorSchemeChanged);
    portal.change(2, rig.service);
    ASSERT_TRUE(changed.wait(5000));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<ColorScheme>(), ColorScheme::light);
    EXPECT_EQ(controller->colorScheme(), ColorScheme::light);
    EXPECT_EQ(appPaletteScheme(), ColorScheme::light);

    // A forced appearance wins over the portal; "no preference" falls back to the palette.
    controller->setAppearance(AppAppearance::dark);
    EXPECT_EQ(controller->colorScheme(), ColorScheme::dark);
    portal.change(1, rig.service);
    controller->setAppearance(AppAppearance::system);
    portal.change(0, rig.service);
    // Messages from one sender arrive in order, so 0 comes after the earlier 1. The wait cannot
    // end too soon, because both 2 and 1 leave a scheme set.
    EXPECT_TRUE(testing::waitUntil([&] { return !controller->portalScheme().has_value(); }));
    // The forced dark palette must not be mistaken for the desktop's own when the fallback looks
    // at lightness.
    EXPECT_EQ(controller->colorScheme(), ColorScheme::light);
}

TEST_F(ColorSchemeTest, olderPortalAnswersThroughRead) {
    PortalRig rig;
    PortalSettings portal(1, /*hasReadOne=*/false);
    ASSERT_TRUE(rig.serve(&portal));
    auto controller = queriedController(rig.client);
    // Dark comes out only if the controller moves on to Read after the error and unwraps both
    // variants to reach the 1.
    EXPECT_EQ(controller->portalScheme(), ColorScheme::dark);
    EXPECT_EQ(controller->colorScheme(), ColorScheme::dark);
}

} // namespace
} // namespace tessary
