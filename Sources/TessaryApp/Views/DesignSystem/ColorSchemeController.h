// Chooses the colour scheme of the application's windows and puts the matching palette in force.
// "System" follows the desktop portal's org.freedesktop.appearance color-scheme and, while the
// portal has no answer or no preference, the lightness of the desktop's own palette.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QDBusConnection>
#include <QObject>
#include <QPalette>

#include <optional>

class QDBusVariant;
class QDBusPendingCallWatcher;

namespace tessary {

class ColorSchemeController : public QObject {
    Q_OBJECT

public:
    // Asks the portal on `bus` at once; until its answer arrives the palette's lightness decides.
    explicit ColorSchemeController(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                   QObject* parent = nullptr);

    AppAppearance appearance() const { return m_appearance; }
    void setAppearance(AppAppearance appearance);

    // The scheme the windows show now.
    ColorScheme colorScheme() const { return m_scheme; }
    // The desktop's preference as the portal last reported it; none for "no preference" or no portal.
    std::optional<ColorScheme> portalScheme() const { return m_portalScheme; }

    // Our own palettes, used whenever the desktop's palette does not match the scheme in force.
    static QPalette lightPalette();
    static QPalette darkPalette();

signals:
    void colorSchemeChanged(tessary::ColorScheme scheme);
    // The first portal answer (or its failure) has been taken into account.
    void portalQueried();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onSettingChanged(const QString& settingsNamespace, const QString& key, const QDBusVariant& value);

private:
    void readPortal(const QString& method);
    void onPortalReply(QDBusPendingCallWatcher* watcher, const QString& method);
    void takePortalValue(const QVariant& value);
    void apply();

    QDBusConnection m_bus;
    AppAppearance m_appearance = AppAppearance::system;
    std::optional<ColorScheme> m_portalScheme;
    QPalette m_desktopPalette;
    bool m_ownPaletteInForce = false;
    bool m_applying = false;
    ColorScheme m_scheme = ColorScheme::light;
};

} // namespace tessary
