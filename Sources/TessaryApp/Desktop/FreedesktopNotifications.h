// Desktop notifications over the freedesktop notification service on the session bus, and the
// unread count on the launcher where a launcher listens for it.
#pragma once

#include "ViewModels/DesktopServices.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessary {

class FreedesktopNotifications final : public QObject, public DesktopNotificationService {
    Q_OBJECT

public:
    // `desktopEntry` names the application's installed .desktop file, for the notifications' hint
    // and the launcher's count.
    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QString desktopEntry = QStringLiteral("com.tessary.Tessary.desktop"),
                                      QObject* parent = nullptr);

    // Nothing to ask on this desktop: the notification service shows what it is sent.
    void requestAuthorizationIfNeeded() override {}
    void installClickHandler(std::function<void(const QString& messageId)> handler) override;
    void notifyNewMail(const std::vector<MailMessage>& messages, const QString& accountName) override;
    void notifySnoozeReminder(const MailMessage& message) override;
    void updateDockBadge(std::int64_t unreadCount, bool enabled) override;
    // Locking also takes back what the notifications shown before it still show on the desktop.
    void setPrivacyLocked(bool locked) override;

    // What a notification says, before it is sent.
    struct Content {
        QString title;
        QString subtitle;
        QString body;
        std::string messageId; // opened by a click
        // What is sent instead while the application is locked: nothing of the message itself.
        QString lockedTitle;
        QString lockedBody;
    };
    // None for an empty list; one message, or several of one account in one notification.
    static std::optional<Content> newMailContent(const std::vector<MailMessage>& messages, const QString& accountName);
    static Content reminderContent(const MailMessage& message);
    // The count the launcher and the tray show: empty when disabled or below 1, "999+" from 1000.
    static QString badgeLabel(std::int64_t unreadCount, bool enabled);
    // The notification's body: the subtitle on its own line, both with markup characters escaped.
    static QString notificationBody(const Content& content);

    // Whether a notification service is on the bus (notifications work wherever one is).
    bool serviceAvailable() const;

    // The icon a notification names: the desktop entry's name (the icon theme's name of the
    // program's icon, as the install puts it down) when the icon theme has it, else empty, and
    // the application's window icon then goes in the "image-data" hint.
    QString notificationIconName() const;

private slots:
    void onActionInvoked(uint notificationId, const QString& actionKey);
    void onNotificationClosed(uint notificationId, uint reason);

private:
    void post(const Content& content);
    void close(uint notificationId);

    QDBusConnection m_bus;
    QString m_desktopEntry;
    std::function<void(const QString&)> m_onOpenMessage;
    bool m_privacyLocked = false;
    // Server notification ids of our notifications that are still shown, with their message.
    std::unordered_map<uint, std::string> m_messageByNotification;
    // Those of them that name their message (sent while unlocked): closed when the lock comes on.
    std::unordered_set<uint> m_revealing;
};

} // namespace tessary
