// Notifications go to org.freedesktop.Notifications with one "default" action; a click comes back
// as ActionInvoked with the server's id, which our table maps to the message to open.
#include "Desktop/FreedesktopNotifications.h"

#include "Localization/L10n.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QVariantMap>

#include <utility>

namespace tessary {

namespace {

const QString notificationService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationInterface = QStringLiteral("org.freedesktop.Notifications");
const QString launcherInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString launcherService = QStringLiteral("com.canonical.Unity");

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, RGBA bytes.
struct NotificationImage {
    QImage image;
};

} // namespace
} // namespace tessary

Q_DECLARE_METATYPE(tessary::NotificationImage)

namespace tessary {
namespace {

// The fields go out in the order the image-data hint defines, so reordering them changes the D-Bus
// signature and servers can no longer read it. Converting to RGBA8888 first makes the fixed values
// true whatever format the icon had: alpha present, 8 bits per sample, 4 channels. A 64 by 64
// image is sent with stride 64 * 4 = 256 and 256 * 64 = 16384 bytes.
QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImage& picture) {
    const QImage rgba = picture.image.convertToFormat(QImage::Format_RGBA8888);
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << int(rgba.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
    argument.endStructure();
    return argument;
}

// Only sent, never received.
const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImage&) { return argument; }

// Side length requested from the window icon. QIcon may hand back a smaller pixmap, so the
// streamed width and height are read from the image itself, not from this constant.
constexpr int notificationImageSide = 64;

// A name that is absent and one that is present but empty both fall back to the address.
QString senderLabel(const MailMessage& message) {
    return QString::fromStdString(message.from.name && !message.from.name->empty() ? *message.from.name
                                                                                    : message.from.address);
}

} // namespace

// Both subscriptions use string-based slots: the slot's parameter types must match the signal's
// D-Bus signature (uint and string, then uint and uint), or the signal is not delivered. The ids
// that arrive may belong to other programs' notifications, which is why the handlers go through
// our own table.
FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString desktopEntry, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_desktopEntry(std::move(desktopEntry)) {
    m_bus.connect(notificationService, notificationPath, notificationInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(notificationService, notificationPath, notificationInterface,
                  QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

QString FreedesktopNotifications::notificationIconName() const {
    // The default entry "com.tessary.Tessary.desktop" becomes the theme name
    // "com.tessary.Tessary". The copy leaves m_desktopEntry with its suffix, which
    // updateDockBadge() needs.
    QString name = m_desktopEntry;
    name.remove(QStringLiteral(".desktop"));
    return !name.isEmpty() && QIcon::hasThemeIcon(name) ? name : QString();
}

// Asks the bus in up to two synchronous calls, so the caller waits for the replies. An unconnected
// bus or an invalid reply counts as no service.
bool FreedesktopNotifications::serviceAvailable() const {
    if (!m_bus.isConnected() || !m_bus.interface()) return false;
    const QDBusReply<bool> registered = m_bus.interface()->isServiceRegistered(notificationService);
    if (registered.isValid() && registered.value()) return true;
    // A service that is started on demand is activatable without being registered yet.
    const QDBusReply<QStringList> activatable = m_bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(notificationService);
}

void FreedesktopNotifications::installClickHandler(std::function<void(const QString&)> handler) {
    m_onOpenMessage = std::move(handler);
}

// Builds both the open and the locked wording, and post() chooses between them at sending time.
// With several messages the click target is the first one, and the body lists at most three
// subjects: five messages give the count 5 and "A / B / C".
std::optional<FreedesktopNotifications::Content>
FreedesktopNotifications::newMailContent(const std::vector<MailMessage>& messages, const QString& accountName) {
    if (messages.empty()) return std::nullopt;
    const L10n& l10n = L10n::shared();
    const MailMessage& first = messages.front();
    if (messages.size() == 1) {
        const QString received = l10n.t(QStringLiteral("收到一封新邮件"));
        // An empty snippet is replaced by the generic "new mail" text, the same one the locked
        // body uses.
        return Content{
            .title = senderLabel(first) + QStringLiteral(" · ") + accountName,
            .subtitle = QString::fromStdString(first.subject),
            .body = first.snippet.empty() ? received : QString::fromStdString(first.snippet),
            .messageId = first.id,
            .lockedTitle = QStringLiteral("Tessary"),
            .lockedBody = received,
        };
    }
    const QString count = QString::number(messages.size());
    QStringList subjects;
    for (std::size_t i = 0; i < messages.size() && i < 3; ++i) subjects << QString::fromStdString(messages[i].subject);
    const QString received = L10n::shared().t(QStringLiteral("收到 %1 封新邮件"), count);
    return Content{
        .title = QStringLiteral("Tessary · ") + accountName,
        .subtitle = received,
        .body = subjects.join(QStringLiteral(" / ")),
        .messageId = first.id,
        .lockedTitle = QStringLiteral("Tessary"),
        .lockedBody = received,
    };
}

// lockedBody stays empty here, so a reminder posted while locked shows only the title, which is a
// fixed text without any part of the message.
FreedesktopNotifications::Content FreedesktopNotifications::reminderContent(const MailMessage& message) {
    const L10n& l10n = L10n::shared();
    const QString from = senderLabel(message);
    const QString snippet = QString::fromStdString(message.snippet);
    const QString title = l10n.t(QStringLiteral("Tessary · 待办提醒"));
    return Content{
        .title = title,
        .subtitle = message.subject.empty() ? l10n.t(QStringLiteral("（无主题）")) : QString::fromStdString(message.subject),
        .body = L10n::shared().t(QStringLiteral("来自 %1：%2"), from, snippet),
        .messageId = message.id,
        .lockedTitle = title,
    };
}

// 0 and negative counts give an empty string, 999 gives "999" and 1000 gives "999+".
// updateDockBadge() relies on the empty result to decide visibility.
QString FreedesktopNotifications::badgeLabel(std::int64_t unreadCount, bool enabled) {
    if (!enabled || unreadCount < 1) return {};
    if (unreadCount >= 1000) return QStringLiteral("999+");
    return QString::number(unreadCount);
}

QString FreedesktopNotifications::notificationBody(const Content& content) {
    // Servers read the body as markup: a subject or snippet must never become a tag or a link.
    return content.subtitle.toHtmlEscaped() + u'\n' + content.body.toHtmlEscaped();
}

void FreedesktopNotifications::notifyNewMail(const std::vector<MailMessage>& messages, const QString& accountName) {
    if (const auto content = newMailContent(messages, accountName)) post(*content);
}

void FreedesktopNotifications::notifySnoozeReminder(const MailMessage& message) { post(reminderContent(message)); }

// Common end of notifyNewMail() and notifySnoozeReminder(): picks icon and wording, sends Notify
// without waiting, and records the server's id when the reply arrives. With no service the
// notification is dropped, not queued.
void FreedesktopNotifications::post(const Content& content) {
    if (!serviceAvailable()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(notificationService, notificationPath, notificationInterface,
                                                       QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString(m_desktopEntry).remove(QStringLiteral(".desktop")));
    hints.insert(QStringLiteral("category"), QStringLiteral("email.arrived"));
    const QString iconName = notificationIconName();
    // The pixels are sent only when the icon theme lacks our icon; otherwise the name in the call
    // is enough.
    if (iconName.isEmpty()) {
        const QImage image = QGuiApplication::windowIcon().pixmap(notificationImageSide).toImage();
        if (!image.isNull()) {
            // The D-Bus type system has to know the struct before a QVariant holding it can be
            // marshalled. The static runs the registration once, on first use.
            static const QMetaType registered = qDBusRegisterMetaType<NotificationImage>();
            (void)registered;
            hints.insert(QStringLiteral("image-data"), QVariant::fromValue(NotificationImage{image}));
        }
    }
    // Every notification passes here: while locked, nothing of the message reaches the desktop
    // (no sender, subject or snippet, so no one-time code either).
    const QString summary = m_privacyLocked ? content.lockedTitle : content.title;
    const QString body = m_privacyLocked ? content.lockedBody.toHtmlEscaped() : notificationBody(content);
    // Argument order and types follow Notify's signature: application name, id to replace (0 for a
    // new notification), icon, summary, body, actions as key and label pairs, hints, timeout (-1
    // leaves it to the server). The explicit uint and int keep the signature right. The key
    // "default" is the one onActionInvoked() accepts.
    call << QStringLiteral("Tessary") << uint(0) << iconName << summary << body
         << QStringList{QStringLiteral("default"), L10n::shared().t(QStringLiteral("打开"))} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const std::string messageId = content.messageId;
    // Remembers which wording was sent, because the lock may change before the server answers.
    const bool revealing = !m_privacyLocked;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, messageId, revealing](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<uint> reply = *done;
        // A failed call yields no id, so there is nothing to map or to close later.
        if (!reply.isValid()) return;
        // Recorded for locked notifications too, so clicking one still opens its message.
        m_messageByNotification[reply.value()] = messageId;
        if (!revealing) return;
        // Sent before the lock came on and answered after it: taken back like the others.
        if (m_privacyLocked)
            close(reply.value());
        else
            m_revealing.insert(reply.value());
    });
}

void FreedesktopNotifications::setPrivacyLocked(bool locked) {
    // Only the change from unlocked to locked closes anything; a repeated lock or an unlock just
    // stores the flag.
    const bool locking = locked && !m_privacyLocked;
    m_privacyLocked = locked;
    if (!locking) return;
    // The desktop's list keeps a notification after its bubble is gone: what named a sender, a
    // subject or a code is closed there, so the locked screen's neighbour shows none of it.
    const std::unordered_set<uint> shown = std::exchange(m_revealing, {});
    // Iterates over a set already moved out of m_revealing, so the member is empty from here on
    // and no id is closed twice by a later lock.
    for (const uint id : shown) close(id);
}

// Forgets the id before asking the server, so a click arriving afterwards finds no message to
// open. The reply to CloseNotification is not awaited.
void FreedesktopNotifications::close(uint notificationId) {
    m_messageByNotification.erase(notificationId);
    if (!m_bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(notificationService, notificationPath, notificationInterface,
                                                       QStringLiteral("CloseNotification"));
    call << notificationId;
    m_bus.asyncCall(call);
}

void FreedesktopNotifications::onActionInvoked(uint notificationId, const QString& actionKey) {
    const auto found = m_messageByNotification.find(notificationId);
    // Ids missing from the table and action keys other than "default" are ignored.
    if (found == m_messageByNotification.end() || actionKey != QStringLiteral("default")) return;
    // Copied out of the table before the handler runs, so the handler may cause entries to be
    // erased without affecting its argument.
    const QString messageId = QString::fromStdString(found->second);
    if (m_onOpenMessage) m_onOpenMessage(messageId);
}

// The close reason is not used: whatever ended the notification, its id leaves both collections,
// which keeps them from growing and keeps a reused id from opening an old message.
void FreedesktopNotifications::onNotificationClosed(uint notificationId, uint) {
    m_messageByNotification.erase(notificationId);
    m_revealing.erase(notificationId);
}

void FreedesktopNotifications::updateDockBadge(std::int64_t unreadCount, bool enabled) {
    if (!m_bus.isConnected() || !m_bus.interface()) return;
    const QDBusReply<bool> listening = m_bus.interface()->isServiceRegistered(launcherService);
    // Without a launcher on the bus no signal is sent.
    if (!listening.isValid() || !listening.value()) return;
    // badgeLabel() decides only whether the count is visible; the number itself goes out uncapped.
    // For 1500 the label is "999+" but the launcher receives 1500, and a disabled badge sends 0
    // with count-visible false.
    const bool visible = !badgeLabel(unreadCount, enabled).isEmpty();
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), qlonglong(visible ? unreadCount : 0));
    properties.insert(QStringLiteral("count-visible"), visible);
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/tessary/LauncherEntry"), launcherInterface,
                                                     QStringLiteral("Update"));
    // The launcher identifies the application by its desktop file, so the ".desktop" suffix stays,
    // unlike in the notification's desktop-entry hint.
    signal << QStringLiteral("application://") + m_desktopEntry << properties;
    m_bus.send(signal);
}

} // namespace tessary
