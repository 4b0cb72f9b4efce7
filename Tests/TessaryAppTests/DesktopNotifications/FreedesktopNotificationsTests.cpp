// Notifications and the launcher count on a private session bus, where this test plays the
// notification service and the launcher: what is sent, and a click mapped back to its message.
#include "Desktop/FreedesktopNotifications.h"
#include "Localization/L10n.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/SendingArea.h"

#include "MailModelBuilders.h"
#include "MailViewModelProbe.h"
#include "PrivateSessionBus.h"
#include "QtTestSupport.h"
#include "TestSupport.h"

#include <QSettings>

#include <algorithm>
#include <filesystem>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusArgument>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::PrivateSessionBus;
using testing::waitUntil;

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

// Records every Notify call and answers with increasing ids; holds what it was sent until it is
// closed, as a desktop's notification list does.
class NotificationServer : public QDBusVirtualObject {
public:
    // An aggregate that handleMessage fills by position, so the order of the fields here and the
    // order of the values there must change together.
    struct Posted {
        QString summary;
        QString body;
        QStringList actions;
        uint id;
        QString appIcon;
        QVariantMap hints;
        QString desktopEntry; // the hint that names the application's installed entry
    };
    // Grows with each Notify and never shrinks, even when a notification is closed: its size is
    // the number of calls so far, and the next id is worked out from it.
    std::vector<Posted> posted;
    // The ids in the order the closes arrived, recorded whether or not such a notification was
    // posted.
    std::vector<uint> closeRequests;

    // What the desktop still holds: posted and not closed.
    std::vector<Posted> held() const {
        std::vector<Posted> result;
        // Copies in posting order and leaves out the ids found among the close requests: with 41,
        // 42 and 43 posted and a close for 42, the result is 41 and 43.
        for (const Posted& p : posted)
            if (std::find(closeRequests.begin(), closeRequests.end(), p.id) == closeRequests.end()) result.push_back(p);
        return result;
    }

    // The base class demands this method; calls are served by handleMessage whatever it returns,
    // so an empty description is enough.
    QString introspect(const QString&) const override { return {}; }
    // QtDBus hands over the calls made to the registered path. The branch is chosen by the member
    // name alone, and the returned value tells Qt whether the call was dealt with.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QStringLiteral("CloseNotification")) {
            const uint id = message.arguments().value(0).toUInt();
            closeRequests.push_back(id);
            // The signal goes out before the reply on the same connection, so a client hears that
            // the notification is closed before its own call is answered. The bus name doubles as
            // the interface name here.
            QDBusMessage closed = QDBusMessage::createSignal(path, service, QStringLiteral("NotificationClosed"));
            // QtDBus takes the wire type from the C++ type: a plain 3 would travel as a signed
            // integer, while the uint keeps the signal's signature at two unsigned ones.
            closed << id << uint(3);
            connection.send(closed);
            return connection.send(message.createReply());
        }
        // Other methods are answered with an error at once, so a caller isn't left waiting for a
        // timeout.
        if (message.member() != QStringLiteral("Notify"))
            return connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        const QList<QVariant> args = message.arguments();
        // Taken before the push_back below, so the first call gets 41 and the second 42. An id is
        // thus never zero and does not equal the index of its entry in posted.
        const uint id = static_cast<uint>(posted.size()) + 41;
        // A map inside a message arrives as a QDBusArgument still to be unpacked, which qdbus_cast
        // does; value(6) gives an invalid variant instead of reading past the end if the argument
        // is absent.
        const QVariantMap hints = qdbus_cast<QVariantMap>(args.value(6));
        // The call carries the icon at 2, the summary at 3, the body at 4, the actions at 5 and
        // the hints at 6, while Posted begins with the summary; hence the icon's place after the
        // id.
        posted.push_back({args.value(3).toString(), args.value(4).toString(), args.value(5).toStringList(), id,
                          args.value(2).toString(), hints, hints.value(QStringLiteral("desktop-entry")).toString()});
        // This reply is how the client learns the id by which it later recognises a click or asks
        // for a close.
        return connection.send(message.createReply(QVariant::fromValue(id)));
    }
};

// Sets the id, subject, snippet and sender and leaves the other fields at their defaults. The
// default sender is why expected titles begin with Ann where a test names nobody else.
MailMessage mail(std::string id, std::string subject, std::string snippet, EmailAddress from = {"Ann", "ann@example.com"}) {
    MailMessage message;
    message.id = std::move(id);
    message.subject = std::move(subject);
    message.snippet = std::move(snippet);
    message.from = std::move(from);
    return message;
}

// Receives the launcher's count updates.
class LauncherUpdates : public QObject {
    Q_OBJECT
public:
    // Filled together with applications, so the same index in both belongs to the same signal.
    std::vector<QVariantMap> received;
    QStringList applications;
public slots:
    // Taking the whole QDBusMessage lets the slot receive the signal whatever its arguments are.
    // The connection finds it by name and signature at run time, so a change here must be repeated
    // in the SLOT text of the last test.
    void update(const QDBusMessage& message) {
        applications << message.arguments().value(0).toString();
        QVariantMap properties;
        message.arguments().value(1).value<QDBusArgument>() >> properties;
        received.push_back(properties);
    }
};

// Members are initialised from top to bottom, so the bus must stay above the two connections that
// are opened on it. Destruction runs the other way: the server goes first and the bus last.
struct NotificationRig {
    PrivateSessionBus bus;
    QDBusConnection serverConnection = bus.connect(QStringLiteral("notification-server"));
    QDBusConnection clientConnection = bus.connect(QStringLiteral("notification-client"));
    NotificationServer server;

    // The object is registered before the name, so whoever sees the service on the bus can already
    // reach it. Call it before building the client; false means that one of the two registrations
    // failed.
    bool serve() {
        return serverConnection.registerVirtualObject(path, &server) && serverConnection.registerService(service);
    }
    // Plays the user's click by sending the signal from the server's side. The id is not checked
    // against posted, so a test can also send a foreign one; the call does not wait for delivery.
    void click(uint id, const QString& action = QStringLiteral("default")) {
        QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("ActionInvoked"));
        signal << id << action;
        serverConnection.send(signal);
    }
};

TEST(DesktopNotifications, ContentOfNewMailAndReminders) {
    // The expected words are localized, so the language is fixed first instead of being taken from
    // the machine.
    L10n::shared().setPreference(AppLanguage::en);
    EXPECT_FALSE(FreedesktopNotifications::newMailContent({}, QStringLiteral("Work")));

    // An empty snippet gives the general line as the body; the sender and the account make up the
    // title.
    const auto one = FreedesktopNotifications::newMailContent({mail("m1", "Plan", "")}, QStringLiteral("Work"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->title, QStringLiteral("Ann · Work"));
    EXPECT_EQ(one->body, QStringLiteral("New message received"));
    // A sender without a name is shown by the address.
    const auto bare = FreedesktopNotifications::newMailContent({mail("m1", "Plan", "x", {"", "bo@example.com"})},
                                                               QStringLiteral("Work"));
    EXPECT_EQ(bare->title, QStringLiteral("bo@example.com · Work"));

    std::vector<MailMessage> five;
    for (int i = 1; i <= 5; ++i) five.push_back(mail("m" + std::to_string(i), "s" + std::to_string(i), "x"));
    // With several messages the title no longer names a sender: the subtitle counts all five, the
    // body joins the first three subjects and drops s4 and s5, and a click leads to the first
    // message, m1.
    const auto many = FreedesktopNotifications::newMailContent(five, QStringLiteral("Work"));
    EXPECT_EQ(many->title, QStringLiteral("Tessary · Work"));
    EXPECT_EQ(many->subtitle, QStringLiteral("5 new messages"));
    EXPECT_EQ(many->body, QStringLiteral("s1 / s2 / s3"));
    EXPECT_EQ(many->messageId, "m1");

    L10n::shared().setPreference(AppLanguage::ja);
    const auto reminder = FreedesktopNotifications::reminderContent(mail("m9", "", "call back"));
    EXPECT_EQ(reminder.title, QStringLiteral("Tessary · リマインダー"));
    EXPECT_EQ(reminder.body, QStringLiteral("Ann より：call back"));
    // The table is keyed by the Chinese text, so the expected value is looked up in the current
    // language instead of being written out.
    EXPECT_EQ(reminder.subtitle, L10n::shared().t(QStringLiteral("（无主题）")));
    L10n::shared().setPreference(AppLanguage::system);

    // Each row holds a count, whether the badge is switched on, and the label. Zero, a negative
    // count and a switched-off badge give no label; 999 is the last number written out, and from
    // 1000 on it is 999+.
    const std::pair<std::pair<std::int64_t, bool>, QString> badges[] = {
        {{0, true}, QString()}, {{-3, true}, QString()}, {{5, false}, QString()}, {{1, true}, QStringLiteral("1")},
        {{999, true}, QStringLiteral("999")}, {{1000, true}, QStringLiteral("999+")}, {{12345, true}, QStringLiteral("999+")},
    };
    for (const auto& [input, label] : badges)
        EXPECT_EQ(FreedesktopNotifications::badgeLabel(input.first, input.second), label) << input.first;
}

TEST(DesktopNotifications, PostsEscapedTextAndMapsAClickBackToItsMessage) {
    NotificationRig rig;
    ASSERT_TRUE(rig.serve());
    FreedesktopNotifications notifications(rig.clientConnection);
    ASSERT_TRUE(notifications.serviceAvailable());
    QStringList opened;
    notifications.installClickHandler([&](const QString& id) { opened << id; });

    // An empty list must post nothing. If it did, the first entry read below would not be the
    // invoice.
    notifications.notifyNewMail({}, QStringLiteral("Work"));
    notifications.notifyNewMail({mail("inbox::7", "<b>Invoice</b> & more", "see <a href=x>")}, QStringLiteral("Work"));
    ASSERT_TRUE(waitUntil([&] { return rig.server.posted.size() == 1; }));
    // A reference into the vector, which the next Notify may reallocate; it is read only before
    // the reminder is sent, and later lines index the vector again.
    const auto& posted = rig.server.posted.front();
    // Subject and snippet are escaped and joined by a line break: the b tag arrives as literal
    // text, and the lone ampersand becomes an entity too.
    EXPECT_EQ(posted.body, QStringLiteral("&lt;b&gt;Invoice&lt;/b&gt; &amp; more\nsee &lt;a href=x&gt;"));
    // The first entry is the action's identifier, the same word that click() sends unless told
    // otherwise.
    EXPECT_EQ(posted.actions.value(0), QStringLiteral("default"));
    // The id of the installed desktop entry, so the desktop finds the application's name and icon.
    EXPECT_EQ(posted.desktopEntry, QStringLiteral("com.tessary.Tessary"));

    notifications.notifySnoozeReminder(mail("inbox::8", "Dentist", ""));
    ASSERT_TRUE(waitUntil([&] { return rig.server.posted.size() == 2; }));
    // A recorded post proves only that the call reached the server. Its reply must still travel
    // back, and a click that overtook it would carry an id the client does not know yet.
    testing::spinFor(std::chrono::milliseconds(50)); // the ids of the replies are recorded

    // The two clicks that must open nothing go first. One connection delivers in order, so once
    // both valid clicks have arrived the others have been handled as well. The reminder is clicked
    // before the mail, so the expected order shows that the id decides and not the order of
    // posting.
    rig.click(rig.server.posted[1].id, QStringLiteral("other-action"));
    rig.click(999); // not ours
    rig.click(rig.server.posted[1].id);
    rig.click(rig.server.posted[0].id);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("inbox::8"), QStringLiteral("inbox::7")}));
}

// A notification names the program's entry and its icon as the icon theme has it; where the theme
// has none it carries the window icon's picture instead.
TEST(DesktopNotifications, NameTheProgramsEntryAndIcon) {
    // Search paths and theme name belong to the whole process; they are kept here and put back at
    // the end.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    testing::TemporaryDirectory work;
    const QString root = QString::fromStdString(work.path().string());
    // Both folders get a valid theme index, and only the themed one gets the picture, so the icon
    // is the sole difference between the two cases.
    for (const QString& theme : {QStringLiteral("/themed"), QStringLiteral("/bare")}) {
        ASSERT_TRUE(QDir().mkpath(root + theme + QStringLiteral("/hicolor/48x48/apps")));
        QFile index(root + theme + QStringLiteral("/hicolor/index.theme"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    }
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(root + QStringLiteral("/themed/hicolor/48x48/apps/com.tessary.Tessary.png"), "PNG"));
    // The window icon is set for both cases, so the themed notification shows that it is not used
    // while the theme has an icon.
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(picture)));
    QIcon::setThemeName(QStringLiteral("hicolor"));

    NotificationRig rig;
    ASSERT_TRUE(rig.serve());
    FreedesktopNotifications notifications(rig.clientConnection);
    QIcon::setThemeSearchPaths({root + QStringLiteral("/themed")});
    notifications.notifyNewMail({mail("inbox::1", "Plan", "")}, QStringLiteral("Work"));
    // The path changes before anything has been waited for, so the test relies on the icon being
    // looked up inside the notify call itself.
    QIcon::setThemeSearchPaths({root + QStringLiteral("/bare")});
    notifications.notifySnoozeReminder(mail("inbox::2", "Dentist", ""));
    ASSERT_TRUE(waitUntil([&] { return rig.server.posted.size() == 2; }));

    const auto& themed = rig.server.posted[0];
    EXPECT_EQ(themed.appIcon, QStringLiteral("com.tessary.Tessary"));
    EXPECT_EQ(themed.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.tessary.Tessary"));
    EXPECT_FALSE(themed.hints.contains(QStringLiteral("image-data")));
    const auto& bare = rig.server.posted[1];
    // An empty icon name together with the image-data hint marks the fallback; the entry's name is
    // sent either way.
    EXPECT_TRUE(bare.appIcon.isEmpty());
    EXPECT_EQ(bare.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.tessary.Tessary"));
    EXPECT_TRUE(bare.hints.contains(QStringLiteral("image-data")));

    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
    QGuiApplication::setWindowIcon(QIcon());
}

// What a notification would say of a message: its sender, its account, its subject and its code.
const QStringList secretsOfTheMessage = {QStringLiteral("Bank Alerts"), QStringLiteral("alerts@bank.example"),
                                         QStringLiteral("Private account"), QStringLiteral("Your sign-in code"),
                                         QStringLiteral("918273"), QStringLiteral("Second subject")};

// Searches the summary and the body for each text as a substring. EXPECT lets the loop go on, so a
// failing run lists all the texts that slipped through.
void expectNoSecrets(const NotificationServer::Posted& posted) {
    for (const QString& secret : secretsOfTheMessage) {
        EXPECT_FALSE(posted.summary.contains(secret)) << posted.summary.toStdString();
        EXPECT_FALSE(posted.body.contains(secret)) << posted.body.toStdString();
    }
}

TEST(DesktopNotifications, WhileLockedTheyCarryAGenericTextAndStillOpenTheirMessage) {
    L10n::shared().setPreference(AppLanguage::en);
    NotificationRig rig;
    ASSERT_TRUE(rig.serve());
    FreedesktopNotifications notifications(rig.clientConnection);
    QStringList opened;
    notifications.installClickHandler([&](const QString& id) { opened << id; });
    // Sender, address, subject and code all appear in the list of secrets, so whichever part
    // reached the desktop would be noticed.
    const MailMessage secret = mail("inbox::1", "Your sign-in code", "Code 918273", {"Bank Alerts", "alerts@bank.example"});

    notifications.setPrivacyLocked(true);
    notifications.notifyNewMail({secret}, QStringLiteral("Private account"));
    notifications.notifyNewMail({secret, mail("inbox::2", "Second subject", "two")}, QStringLiteral("Private account"));
    notifications.notifySnoozeReminder(secret);
    ASSERT_TRUE(waitUntil([&] { return rig.server.posted.size() == 3; }));
    // One row for each of the three sends above, in the same order. The second keeps the count but
    // no subject, and the reminder has no body at all.
    const std::pair<QString, QString> generic[] = {
        {QStringLiteral("Tessary"), QStringLiteral("New message received")},
        {QStringLiteral("Tessary"), QStringLiteral("2 new messages")},
        {QStringLiteral("Tessary · Reminder"), QString()},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expectNoSecrets(rig.server.posted[i]);
        EXPECT_EQ(rig.server.posted[i].summary, generic[i].first);
        EXPECT_EQ(rig.server.posted[i].body, generic[i].second);
    }
    testing::spinFor(std::chrono::milliseconds(50)); // the ids of the replies are recorded
    // The lock changes the wording and not the link between id and message: the generic
    // notification still opens inbox::1.
    rig.click(rig.server.posted[0].id);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.front(), QStringLiteral("inbox::1"));

    // Unlocked, the message speaks for itself again.
    notifications.setPrivacyLocked(false);
    notifications.notifyNewMail({secret}, QStringLiteral("Private account"));
    ASSERT_TRUE(waitUntil([&] { return rig.server.posted.size() == 4; }));
    EXPECT_EQ(rig.server.posted[3].summary, QStringLiteral("Bank Alerts · Private account"));
    EXPECT_TRUE(rig.server.posted[3].body.contains(QStringLiteral("Code 918273")));
    L10n::shared().setPreference(AppLanguage::system);
}

// What was shown before the lock and is still in the desktop's list is closed as the lock comes
// on; what the lock itself sends, generic as it is, stays.
TEST(DesktopNotifications, LockingClosesTheNotificationsThatNamedTheirMessage) {
    L10n::shared().setPreference(AppLanguage::en);
    NotificationRig rig;
    ASSERT_TRUE(rig.serve());
    FreedesktopNotifications notifications(rig.clientConnection);
    const MailMessage secret = mail("inbox::1", "Your sign-in code", "Code 918273", {"Bank Alerts", "alerts@bank.example"});
    // One post of each kind, a single mail, several mails and a reminder, so that the lock has to
    // close all three.
    notifications.notifyNewMail({secret}, QStringLiteral("Private account"));
    notifications.notifyNewMail({secret, mail("inbox::2", "Second subject", "two")}, QStringLiteral("Private account"));
    notifications.notifySnoozeReminder(secret);
    ASSERT_TRUE(waitUntil([&] { return rig.server.posted.size() == 3; }));
    testing::spinFor(std::chrono::milliseconds(50)); // the ids of the replies are recorded
    ASSERT_TRUE(rig.server.closeRequests.empty());

    notifications.setPrivacyLocked(true);
    // Asks what is still held instead of counting requests, so closing some other id would not
    // satisfy it.
    ASSERT_TRUE(waitUntil([&] { return rig.server.held().empty(); }));
    // Sent a moment before the lock: its answer comes after it, and it is taken back as well.
    notifications.setPrivacyLocked(false);
    notifications.notifyNewMail({secret}, QStringLiteral("Private account"));
    notifications.setPrivacyLocked(true);
    notifications.notifyNewMail({secret}, QStringLiteral("Private account"));
    // Three earlier posts and two new ones make five. The fourth, id 44, names its message and
    // must go; the fifth, id 45, was sent under the lock and must stay.
    ASSERT_TRUE(waitUntil([&] { return rig.server.posted.size() == 5; }));
    ASSERT_TRUE(waitUntil([&] { return rig.server.held().size() == 1; }));
    // Leaves time for a late, mistaken close of the fifth post, which would bring the number held
    // down to zero.
    testing::spinFor(std::chrono::milliseconds(100));
    const auto held = rig.server.held();
    ASSERT_EQ(held.size(), 1u);
    expectNoSecrets(held.front());
    EXPECT_EQ(held.front().summary, QStringLiteral("Tessary"));
    L10n::shared().setPreference(AppLanguage::system);
}

// The view model's lock reaches the notification service: a reminder that falls due while the
// application is locked tells the desktop nothing of its message.
TEST(DesktopNotifications, AReminderDueWhileTheViewModelIsLockedSaysNothingOfItsMessage) {
    L10n::shared().setPreference(AppLanguage::en);
    QSettings().clear();
    NotificationRig rig;
    ASSERT_TRUE(rig.serve());
    // The random part of the name keeps runs at the same time from sharing a database.
    const auto folder = std::filesystem::temp_directory_path() / ("tessary-notify-" + Uuid::random().string());
    std::filesystem::create_directories(folder);
    {
        // The inner block ends the life of the model, the services and the store before the folder
        // with the database is removed.
        auto store = std::make_shared<MailStore>(folder / "mail.sqlite");
        const MailAccount account = testing::makeAccount(1);
        store->upsertAccount(account);
        const MailFolder inbox = testing::makeFolder(account, "INBOX", FolderRole::inbox);
        store->upsertFolders({inbox});
        MailMessage due = testing::makeMessage(inbox, 1, "Your sign-in code");
        due.from = {"Bank Alerts", "alerts@bank.example"};
        due.snippet = "Code 918273";
        // A minute in the past, so the reminder is already due when the dispatcher first looks.
        due.snoozeUntil = Date::fromSecondsSince1970(Date::now().secondsSince1970 - 60);
        store->upsertMessage(due);

        DesktopServices services;
        services.notifications = std::make_shared<FreedesktopNotifications>(rig.clientConnection);
        MailViewModel model(MailWorkspace::over(store, std::make_shared<InMemorySecretStore>()), services);
        // Milliseconds in place of the normal timing, set before the dispatcher starts, so the
        // wait below stays short.
        MailViewModelProbe::setSendTiming(model, std::chrono::milliseconds(20), std::chrono::milliseconds(30));
        // Locked before the dispatcher starts; the other way round the reminder could go out while
        // the model is still open.
        model.lock().lockNow();
        model.sending().startScheduledSendDispatcher();
        ASSERT_TRUE(waitUntil([&] { return rig.server.posted.size() == 1; }));
        expectNoSecrets(rig.server.posted.front());
        EXPECT_EQ(rig.server.posted.front().summary, QStringLiteral("Tessary · Reminder"));
    }
    std::filesystem::remove_all(folder);
    QSettings().clear();
    L10n::shared().setPreference(AppLanguage::system);
}

TEST(DesktopNotifications, NothingIsSentWithoutAServiceAndTheCountOnlyWhereALauncherListens) {
    // No rig here: nobody takes the notification service's name on this bus.
    PrivateSessionBus bus;
    QDBusConnection client = bus.connect(QStringLiteral("lonely-client"));
    QDBusConnection launcher = bus.connect(QStringLiteral("launcher"));
    FreedesktopNotifications notifications(client);
    EXPECT_FALSE(notifications.serviceAvailable());
    notifications.notifyNewMail({mail("m", "s", "x")}, QStringLiteral("Work")); // nothing to reach, no failure

    LauncherUpdates updates;
    // The empty service and path accept the signal from any sender and object. Listening starts
    // before the first badge update, so one sent too early would be recorded.
    ASSERT_TRUE(launcher.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                 QStringLiteral("Update"), &updates, SLOT(update(QDBusMessage))));
    notifications.updateDockBadge(5, true);
    // That nothing arrives can only be shown by giving it time to arrive.
    testing::spinFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(updates.received.empty()); // no launcher on the bus yet

    // Owning this name is what counts as a launcher being present; the earlier count of 5 is not
    // sent afterwards, as the first update received is 1200.
    ASSERT_TRUE(launcher.registerService(QStringLiteral("com.canonical.Unity")));
    // The launcher gets the plain number 1200, not the shortened 999+ of badgeLabel.
    notifications.updateDockBadge(1200, true);
    // Switching the badge off still sends an update, with count-visible false, so that a launcher
    // showing a number can take it away.
    notifications.updateDockBadge(7, false);
    ASSERT_TRUE(waitUntil([&] { return updates.received.size() == 2; }));
    EXPECT_EQ(updates.received[0].value(QStringLiteral("count")).toLongLong(), 1200);
    EXPECT_TRUE(updates.received[0].value(QStringLiteral("count-visible")).toBool());
    EXPECT_FALSE(updates.received[1].value(QStringLiteral("count-visible")).toBool());
    EXPECT_EQ(updates.applications, QStringList(2, QStringLiteral("application://com.tessary.Tessary.desktop")));
}

} // namespace
} // namespace tessary

#include "FreedesktopNotificationsTests.moc"
