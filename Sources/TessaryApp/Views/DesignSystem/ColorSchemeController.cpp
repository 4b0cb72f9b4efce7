/*
 * Combines three sources into one colour scheme: the appearance set by the application, the
 * desktop portal's preference and the lightness of the desktop's palette. Each input only updates
 * its own member and then leads to apply(), which alone picks the scheme, sets the palette and
 * emits colorSchemeChanged(). Portal answers arrive asynchronously, so the constructor applies a
 * first choice without them. m_desktopPalette must hold the desktop's colours and not our own,
 * which is why the event filter ignores palette changes while one of our palettes is in force.
 */
#include "Views/DesignSystem/ColorSchemeController.h"

#include "Views/DesignSystem/VelinTheme.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>

namespace tessary {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

// Read() of older portals wraps the value in one more variant than ReadOne().
QVariant unwrap(QVariant value) {
    // Peels off layers until something other than a QDBusVariant is left, so a variant holding a
    // variant holding 1 gives 1, and a plain value passes through unchanged.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QPalette paletteOf(const QColor& window, const QColor& control, const QColor& base, const QColor& text,
                   const QColor& accent, const QColor& alternate, const QColor& disabledText) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Button, control);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternate);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent.darker(115));
    palette.setColor(QPalette::ToolTipBase, control);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, withOpacity(text, 0.35));
    palette.setColor(QPalette::Light, control.lighter(130));
    palette.setColor(QPalette::Midlight, control.lighter(115));
    palette.setColor(QPalette::Mid, control.darker(130));
    palette.setColor(QPalette::Dark, control.darker(160));
    palette.setColor(QPalette::Shadow, Qt::black);
    // setColor() without a group writes all groups, so the disabled colours must come after the
    // calls above or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

} // namespace

QPalette ColorSchemeController::lightPalette() {
    // The alpha of 90 out of 255 makes disabled text about 35% opaque, close to the placeholder
    // text.
    return paletteOf(QColor(236, 236, 236), QColor(255, 255, 255), QColor(255, 255, 255), QColor(29, 29, 31),
                     QColor(0, 122, 255), QColor(244, 245, 245), QColor(29, 29, 31, 90));
}

QPalette ColorSchemeController::darkPalette() {
    return paletteOf(QColor(40, 40, 42), QColor(30, 30, 32), QColor(30, 30, 32), QColor(236, 236, 238),
                     QColor(10, 132, 255), QColor(48, 48, 50), QColor(236, 236, 238, 90));
}

// Needs an existing QApplication, since it reads the palette and filters the application's events.
ColorSchemeController::ColorSchemeController(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus), m_desktopPalette(QGuiApplication::palette()) {
    qApp->installEventFilter(this);
    if (m_bus.isConnected()) {
        // The slot is found by its parameter type names, which only a registered type has.
        qRegisterMetaType<QDBusVariant>();
        // Subscribed before the first read is sent, so that a change made after the portal's
        // answer still arrives.
        m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                      SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        readPortal(QStringLiteral("ReadOne"));
    }
    apply();
    // Without a bus no reply will come, so the signal is queued instead: emitted directly, it
    // would be over before the creator could connect to it.
    if (!m_bus.isConnected()) QMetaObject::invokeMethod(this, &ColorSchemeController::portalQueried, Qt::QueuedConnection);
}

void ColorSchemeController::setAppearance(AppAppearance appearance) {
    m_appearance = appearance;
    apply();
}

void ColorSchemeController::readPortal(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, method);
    call << kAppearanceNamespace << kColorSchemeKey;
    // Never wait on the GUI thread: the answer arrives as a reply event.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* w) { onPortalReply(w, method); });
}

void ColorSchemeController::onPortalReply(QDBusPendingCallWatcher* watcher, const QString& method) {
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    if (reply.isError()) {
        // A portal without ReadOne is asked once more with Read, and portalQueried() waits for
        // that second answer. A failed Read does not match this test, so the retry cannot repeat.
        if (method == QStringLiteral("ReadOne") && reply.error().type() == QDBusError::UnknownMethod) {
            readPortal(QStringLiteral("Read"));
            return;
        }
        m_portalScheme.reset();
    } else {
        takePortalValue(reply.value().variant());
    }
    apply();
    emit portalQueried();
}

void ColorSchemeController::onSettingChanged(const QString& settingsNamespace, const QString& key,
                                             const QDBusVariant& value) {
    // The portal sends this signal for other settings too.
    if (settingsNamespace != kAppearanceNamespace || key != kColorSchemeKey) return;
    takePortalValue(value.variant());
    apply();
}

void ColorSchemeController::takePortalValue(const QVariant& value) {
    // 1 prefers dark, 2 prefers light, 0 (or anything else) states no preference.
    bool ok = false;
    // A value that is not a number, or an invalid one, leaves ok false and clears the preference,
    // just as 0 does.
    const uint scheme = unwrap(value).toUInt(&ok);
    if (ok && scheme == 1)
        m_portalScheme = ColorScheme::dark;
    else if (ok && scheme == 2)
        m_portalScheme = ColorScheme::light;
    else
        m_portalScheme.reset();
}

bool ColorSchemeController::eventFilter(QObject* watched, QEvent* event) {
    // The desktop's palette changed under us (a new desktop theme): its lightness may decide now.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_applying &&
        !m_ownPaletteInForce) {
        m_desktopPalette = QGuiApplication::palette();
        // Queued, so that no new palette is set while this change is still being delivered.
        QMetaObject::invokeMethod(this, &ColorSchemeController::apply, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ColorSchemeController::apply() {
    // Qualified, because the member colorScheme() hides the free functions of that name.
    const ColorScheme desktopScheme = tessary::colorScheme(m_desktopPalette);
    ColorScheme wanted = desktopScheme;
    if (const auto forced = tessary::colorScheme(m_appearance))
        wanted = *forced;
    else if (m_portalScheme)
        wanted = *m_portalScheme;

    // Forced appearances always draw with our palettes; the system appearance keeps the desktop's
    // palette while it already has the lightness asked for.
    const bool useOwn = m_appearance != AppAppearance::system || wanted != desktopScheme;
    m_applying = true;
    if (useOwn) {
        QApplication::setPalette(wanted == ColorScheme::dark ? darkPalette() : lightPalette());
    } else if (m_ownPaletteInForce) {
        // A default-constructed palette drops ours and lets the platform's show again. It is read
        // anew because the event filter recorded no change in the meantime.
        QApplication::setPalette(QPalette());
        m_desktopPalette = QGuiApplication::palette();
    }
    m_applying = false;
    m_ownPaletteInForce = useOwn;

    // Emitted after the palette is set, so receivers already see the new colours. m_scheme starts
    // as light, so a first choice of light emits nothing.
    if (wanted != m_scheme) {
        m_scheme = wanted;
        emit colorSchemeChanged(m_scheme);
    }
}

} // namespace tessary
