// The view model's preferences: read-back rules, what construction does not do, and assignments
// that store every time, notify only a change (to the listeners of its group) and run their effect
// every time.
#include "LockIntents.h"
#include "MailModelBuilders.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "TestAreaContext.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AuraColor.h"
#include "ViewModels/DisplayColors.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace tessary {
namespace {

using testing::RecordingDesktop;
using testing::TestAreaContext;

// The list's areas with the message actions, whose refresh reads the counters from the store.
struct CountingAreas : testing::ActionAreas {
    using ActionAreas::ActionAreas;

    // The store's inbox holds `count` messages of one account, all read or all unread, starred or not.
    static void seedInbox(TestAreaContext& context, int count, bool read, bool starred) {
        // One account and one inbox own all the messages, so the counters of the unified inbox
        // equal those of this folder.
        const MailAccount account = testing::makeAccount();
        const MailFolder inbox = testing::makeFolder(account, "INBOX", FolderRole::inbox);
        std::vector<MailMessage> messages;
        // Uids run from 1 to count, which keeps the messages distinct: a count of 3 gives uids 1,
        // 2 and 3.
        for (int uid = 1; uid <= count; ++uid) {
            MailMessage message = testing::makeMessage(inbox, std::uint32_t(uid), "message " + std::to_string(uid));
            message.isRead = read;
            message.isStarred = starred;
            messages.push_back(std::move(message));
        }
        // This only fills the store. The areas keep their old counters until refreshCounts runs.
        context.seed({account}, {inbox}, messages);
    }
    // The counters as the refresh after a change reads them from the store.
    void refreshCounts(TestAreaContext& context) {
        // The refresh reads on store work that ends later, so the counters may be looked at only
        // after the wait below. A failed ASSERT here leaves this helper but not the test that
        // called it, which is why the callers assert on a counter themselves.
        actions.refreshSidebarCountsOnly();
        ASSERT_TRUE(context.finishStoreWork());
    }
};

// Every QSettings built without arguments opens the same application-wide storage, so the fixture
// empties it on both sides of a test: before, so that defaults really are defaults, and after, so
// that nothing leaks into later tests of the same program.
class Preferences : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
    // Writes past the view model, as an earlier run would have left the value. It has to be called
    // before the model under test is built.
    static void stored(const char* key, const QVariant& value) { QSettings().setValue(QString::fromLatin1(key), value); }
};

TEST_F(Preferences, FreshInstallationHasTheDefaultsAndWritesNoKey) {
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    EXPECT_EQ(model.preferences().listDensity(), ListDensity::comfortable);
    EXPECT_EQ(model.preferences().listPreviewLines(), 1);
    EXPECT_TRUE(model.preferences().groupListByDate());
    EXPECT_FALSE(model.preferences().showListAvatars());
    EXPECT_FALSE(model.preferences().showListSmartHighlights());
    EXPECT_TRUE(model.preferences().showListAccountBadge());
    EXPECT_FALSE(model.preferences().listSubjectFirst());
    EXPECT_FALSE(model.preferences().groupByConversation());
    EXPECT_EQ(model.preferences().sortOrder(), MessageSortOrder::newest);
    EXPECT_EQ(model.preferences().appearance(), AppAppearance::system);
    EXPECT_EQ(model.preferences().visualVibe(), VisualVibe::aurora);
    EXPECT_TRUE(model.preferences().autoLoadRemoteImages());
    EXPECT_TRUE(model.preferences().stripTrackingPixels());
    EXPECT_TRUE(model.preferences().enableIMAPIdlePush());
    EXPECT_TRUE(model.preferences().preferRichTextCompose());
    EXPECT_FALSE(model.preferences().isAppLockEnabled());
    EXPECT_FALSE(model.preferences().lockOnLaunch());
    EXPECT_EQ(model.preferences().autoMarkReadDelay(), AutoMarkReadDelay::immediate);
    EXPECT_DOUBLE_EQ(model.preferences().readerFontScale(), 1.0);
    EXPECT_EQ(model.preferences().undoSendDelay(), UndoSendDelay::fiveSeconds);
    EXPECT_EQ(model.preferences().autoSyncInterval(), AutoSyncInterval::threeMinutes);
    EXPECT_TRUE(model.preferences().enableNewMailNotifications());
    EXPECT_FALSE(model.preferences().showDockUnreadBadge());

    // Checked after all the getters above, so it covers reading as well as construction: a default
    // is handed out without being written back.
    EXPECT_TRUE(QSettings().allKeys().isEmpty());
    // Notifications are on by default, yet no permission is requested and no badge is set, because
    // loading a value does not run the effect that assigning it has.
    EXPECT_EQ(desktop.notifications->authorizationRequests, 0);
    EXPECT_TRUE(desktop.notifications->badges.empty());
    EXPECT_EQ(desktop.wake->registrations, 0);
    EXPECT_FALSE(model.accountsArea().hasBootstrapped());
    EXPECT_EQ(model.navigation().selection(), SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
}

TEST_F(Preferences, StoredValuesReadBackByTheirRules) {
    struct Case {
        const char* key;
        QVariant stored;
        std::function<bool(const MailViewModel&)> expectation;
        const char* what;
    };
    // Each kind of value has its own rule. Preview lines are pulled to the nearest end of 0 to 3,
    // so 7 becomes 3. A font scale outside its range is dropped for 1.0 and not limited: 1.4 gives
    // 1.0, while 0.85 and 1.35 are kept. A choice must match a stored raw value exactly, otherwise
    // the default applies: 120 s gives three minutes. Zero and -1 can be real choices, as with
    // manual sync and manual marking. The last rows pin key names that differ from their getters.
    const std::vector<Case> cases = {
        {"tessary.listPreviewLines", 7, [](auto& m) { return m.preferences().listPreviewLines() == 3; }, "7 lines read as 3"},
        {"tessary.listPreviewLines", -2, [](auto& m) { return m.preferences().listPreviewLines() == 0; }, "-2 lines read as 0"},
        {"tessary.listPreviewLines", 2, [](auto& m) { return m.preferences().listPreviewLines() == 2; }, "2 lines kept"},
        {"tessary.readerFontScale", 1.4, [](auto& m) { return m.preferences().readerFontScale() == 1.0; }, "1.4 is out of range"},
        {"tessary.readerFontScale", 0.85, [](auto& m) { return m.preferences().readerFontScale() == 0.85; }, "0.85 kept"},
        {"tessary.readerFontScale", 1.35, [](auto& m) { return m.preferences().readerFontScale() == 1.35; }, "1.35 kept"},
        {"tessary.autoSyncInterval", 120, [](auto& m) { return m.preferences().autoSyncInterval() == AutoSyncInterval::threeMinutes; }, "120 s"},
        {"tessary.autoSyncInterval", 0, [](auto& m) { return m.preferences().autoSyncInterval() == AutoSyncInterval::manual; }, "0 s"},
        {"tessary.autoSyncInterval", 900, [](auto& m) { return m.preferences().autoSyncInterval() == AutoSyncInterval::fifteenMinutes; }, "900 s"},
        {"tessary.undoSendDelay", 7, [](auto& m) { return m.preferences().undoSendDelay() == UndoSendDelay::fiveSeconds; }, "7 s"},
        {"tessary.undoSendDelay", 0, [](auto& m) { return m.preferences().undoSendDelay() == UndoSendDelay::off; }, "0 s"},
        {"tessary.autoMarkReadDelay", 3, [](auto& m) { return m.preferences().autoMarkReadDelay() == AutoMarkReadDelay::immediate; }, "3 s"},
        {"tessary.autoMarkReadDelay", -1, [](auto& m) { return m.preferences().autoMarkReadDelay() == AutoMarkReadDelay::manual; }, "-1"},
        {"tessary.autoMarkReadDelay", QStringLiteral("soon"), [](auto& m) { return m.preferences().autoMarkReadDelay() == AutoMarkReadDelay::immediate; }, "not a number"},
        {"tessary.sortOrder", QStringLiteral("Oldest first"), [](auto& m) { return m.preferences().sortOrder() == MessageSortOrder::newest; }, "an English title"},
        {"tessary.sortOrder", QString::fromUtf8(rawValue(MessageSortOrder::oldest).data()), [](auto& m) { return m.preferences().sortOrder() == MessageSortOrder::oldest; }, "the raw value"},
        {"tessary.visualVibe", QStringLiteral("neon"), [](auto& m) { return m.preferences().visualVibe() == VisualVibe::aurora; }, "no theme"},
        {"tessary.listDensity", QStringLiteral("compact"), [](auto& m) { return m.preferences().listDensity() == ListDensity::comfortable; }, "English name"},
        {"tessary.listDensity", QStringLiteral("紧凑"), [](auto& m) { return m.preferences().listDensity() == ListDensity::compact; }, "紧凑"},
        {"tessary.appearance", QStringLiteral("深色"), [](auto& m) { return m.preferences().appearance() == AppAppearance::dark; }, "深色"},
        {"tessary.appearance", QStringLiteral("dark"), [](auto& m) { return m.preferences().appearance() == AppAppearance::system; }, "English name"},
        {"tessary.appLockEnabled", true, [](auto& m) { return m.preferences().isAppLockEnabled(); }, "lock key differs from the name"},
        {"tessary.enableNotifications", false, [](auto& m) { return !m.preferences().enableNewMailNotifications(); }, "notifications key"},
        {"tessary.showDockBadge", true, [](auto& m) { return m.preferences().showDockUnreadBadge(); }, "badge key"},
        {"tessary.groupListByDate", false, [](auto& m) { return !m.preferences().groupListByDate(); }, "a stored Boolean"},
    };
    for (const Case& c : cases) {
        // Each row starts from empty settings, so a value stored by the row before cannot decide
        // the result.
        QSettings().clear();
        stored(c.key, c.stored);
        // The desktop and the model are built anew after the key is stored, since the stored value
        // is picked up by a new model.
        RecordingDesktop desktop;
        const MailViewModel model(desktop.services());
        EXPECT_TRUE(c.expectation(model)) << c.key << ": " << c.what;
    }
}

TEST_F(Preferences, AssignmentsStoreTheRawFormAndNotifyOnlyChanges) {
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    // The spy listens to the signal shared by all groups, so one count covers preferences of
    // different groups.
    QSignalSpy changes(&model.preferences(), &PreferencesArea::changed);

    // All four values differ from the defaults, so each assignment has to notify once, which makes
    // the 4 below.
    model.preferences().setSortOrder(MessageSortOrder::oldest);
    model.preferences().setAutoMarkReadDelay(AutoMarkReadDelay::manual);
    model.preferences().setListPreviewLines(9); // written as assigned, limited only when read back
    model.preferences().setReaderFontScale(2.0);
    EXPECT_EQ(changes.count(), 4);
    // A separate settings object sees the writes at once, because objects on the same storage
    // share their state within a process.
    const QSettings settings;
    // The key holds the raw value of the choice, the same form that the read-back test accepts,
    // and not a title meant for display.
    EXPECT_EQ(settings.value(QStringLiteral("tessary.sortOrder")).toString().toStdString(), rawValue(MessageSortOrder::oldest));
    EXPECT_EQ(settings.value(QStringLiteral("tessary.autoMarkReadDelay")).toInt(), -1);
    EXPECT_EQ(settings.value(QStringLiteral("tessary.listPreviewLines")).toInt(), 9);

    // An equal assignment still writes the key but tells nobody.
    QSettings().remove(QStringLiteral("tessary.lockOnLaunch"));
    // False is already the current value, so the count stays at 4. The key was removed just
    // before, so its presence afterwards can only come from this assignment.
    model.preferences().setLockOnLaunch(false);
    EXPECT_EQ(changes.count(), 4);
    EXPECT_TRUE(QSettings().contains(QStringLiteral("tessary.lockOnLaunch")));

    // A second model shows what the next start would see: the 9 preview lines come back as 3, and
    // the font scale of 2.0, being out of range, comes back as 1.0.
    RecordingDesktop again;
    const MailViewModel reread(again.services());
    EXPECT_EQ(reread.preferences().sortOrder(), MessageSortOrder::oldest);
    EXPECT_EQ(reread.preferences().listPreviewLines(), 3);
    EXPECT_DOUBLE_EQ(reread.preferences().readerFontScale(), 1.0);
}

TEST_F(Preferences, EachChoiceTellsOnlyTheListenersOfItsGroup) {
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    PreferencesArea& p = model.preferences();
    using Signal = void (PreferencesArea::*)();
    // The names serve only the failure messages. The order matters, because the spies made below
    // are matched to this array by index.
    const std::pair<Signal, const char*> groups[] = {
        {&PreferencesArea::appearanceChanged, "appearance"}, {&PreferencesArea::listChanged, "list"},
        {&PreferencesArea::readingChanged, "reading"},       {&PreferencesArea::composeChanged, "compose"},
        {&PreferencesArea::syncChanged, "sync"},             {&PreferencesArea::notificationsChanged, "notifications"},
        {&PreferencesArea::privacyChanged, "privacy"},
    };
    // The group is held as a pointer to the signal, so it can be compared directly with the
    // entries of the groups array.
    struct Case {
        const char* preference;
        std::function<void()> choose; // a value other than the default
        Signal group;
    };
    // One model serves all rows, so a choice stays in force for the rows after it. That works
    // because each preference appears once and is moved away from its default; a second row
    // assigning the same value would notify nobody.
    const Case cases[] = {
        {"appearance", [&] { p.setAppearance(AppAppearance::dark); }, &PreferencesArea::appearanceChanged},
        {"visualVibe", [&] { p.setVisualVibe(VisualVibe::inkBamboo); }, &PreferencesArea::appearanceChanged},
        {"listDensity", [&] { p.setListDensity(ListDensity::compact); }, &PreferencesArea::listChanged},
        {"listPreviewLines", [&] { p.setListPreviewLines(2); }, &PreferencesArea::listChanged},
        {"groupListByDate", [&] { p.setGroupListByDate(false); }, &PreferencesArea::listChanged},
        {"showListAvatars", [&] { p.setShowListAvatars(true); }, &PreferencesArea::listChanged},
        {"showListSmartHighlights", [&] { p.setShowListSmartHighlights(true); }, &PreferencesArea::listChanged},
        {"showListAccountBadge", [&] { p.setShowListAccountBadge(false); }, &PreferencesArea::listChanged},
        {"listSubjectFirst", [&] { p.setListSubjectFirst(true); }, &PreferencesArea::listChanged},
        {"groupByConversation", [&] { p.setGroupByConversation(true); }, &PreferencesArea::listChanged},
        {"sortOrder", [&] { p.setSortOrder(MessageSortOrder::oldest); }, &PreferencesArea::listChanged},
        {"autoLoadRemoteImages", [&] { p.setAutoLoadRemoteImages(false); }, &PreferencesArea::readingChanged},
        {"stripTrackingPixels", [&] { p.setStripTrackingPixels(false); }, &PreferencesArea::readingChanged},
        {"autoMarkReadDelay", [&] { p.setAutoMarkReadDelay(AutoMarkReadDelay::manual); }, &PreferencesArea::readingChanged},
        {"readerFontScale", [&] { p.setReaderFontScale(1.2); }, &PreferencesArea::readingChanged},
        {"preferRichTextCompose", [&] { p.setPreferRichTextCompose(false); }, &PreferencesArea::composeChanged},
        {"undoSendDelay", [&] { p.setUndoSendDelay(UndoSendDelay::tenSeconds); }, &PreferencesArea::composeChanged},
        {"enableIMAPIdlePush", [&] { p.setEnableIMAPIdlePush(false); }, &PreferencesArea::syncChanged},
        {"autoSyncInterval", [&] { p.setAutoSyncInterval(AutoSyncInterval::fifteenMinutes); }, &PreferencesArea::syncChanged},
        {"enableNewMailNotifications", [&] { p.setEnableNewMailNotifications(false); }, &PreferencesArea::notificationsChanged},
        {"showDockUnreadBadge", [&] { p.setShowDockUnreadBadge(true); }, &PreferencesArea::notificationsChanged},
        {"isAppLockEnabled", [&] { p.setIsAppLockEnabled(true); }, &PreferencesArea::privacyChanged},
        {"lockOnLaunch", [&] { p.setLockOnLaunch(true); }, &PreferencesArea::privacyChanged},
    };
    // The table cannot find a new preference by itself. Adding one means adding a row here and
    // raising this number.
    EXPECT_EQ(std::size(cases), 23u); // every preference
    for (const Case& c : cases) {
        // A QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds
        // pointers to the spies.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // The spies are made anew for each row and before the choice, so their counts start at
        // zero and include nothing from earlier rows.
        for (const auto& [signal, name] : groups) spies.push_back(std::make_unique<QSignalSpy>(&p, signal));
        const QSignalSpy any(&p, &PreferencesArea::changed);
        c.choose();
        // For sortOrder, for example, the list spy must count 1 and the other six 0. The zeros
        // matter as much as the one, since a stray signal would make unrelated listeners refresh.
        for (std::size_t i = 0; i < std::size(groups); ++i)
            EXPECT_EQ(spies[i]->count(), groups[i].first == c.group ? 1 : 0) << c.preference << " -> " << groups[i].second;
        // The shared signal goes out once beside the group's own, so a listener to everything
        // hears of each change exactly once.
        EXPECT_EQ(any.count(), 1) << c.preference;
    }
}

TEST_F(Preferences, EffectsRunOnEveryAssignment) {
    TestAreaContext context;
    CountingAreas areas(context);
    RecordingDesktop& desktop = context.recording();
    PreferencesArea& preferences = areas.preferences;

    // Turning notifications off is a real change from the default, but it asks the system for
    // nothing.
    preferences.setEnableNewMailNotifications(false);
    EXPECT_EQ(desktop.notifications->authorizationRequests, 0);
    // The first call changes the value and the second repeats it, yet both ask for permission,
    // hence 2. An effect tied to the change signal would give only 1.
    preferences.setEnableNewMailNotifications(true);
    preferences.setEnableNewMailNotifications(true);
    EXPECT_EQ(desktop.notifications->authorizationRequests, 2);

    // The badge takes its number from the inbox counter, so the counter needs a value that cannot
    // be mistaken for an empty one.
    areas.seedInbox(context, 1200, false, false);
    areas.refreshCounts(context);
    // An assertion that stops the test, because the badge checks below mean nothing if the refresh
    // did not bring the number in.
    ASSERT_EQ(areas.accounts.unifiedInboxUnread(), 1200);
    desktop.notifications->badges.clear(); // the refresh's own badge is not an assignment's
    preferences.setShowDockUnreadBadge(true);
    preferences.setShowDockUnreadBadge(false);
    // Stops the test on a wrong size, since the lines below index both entries.
    ASSERT_EQ(desktop.notifications->badges.size(), 2u);
    // The badge receives the full number, 1200, without any shortening. Switching off also sends a
    // badge call, with enabled false, so that a number already shown can be taken away.
    EXPECT_EQ(desktop.notifications->badges[0].unreadCount, 1200);
    EXPECT_TRUE(desktop.notifications->badges[0].enabled);
    EXPECT_FALSE(desktop.notifications->badges[1].enabled);
}

TEST(ViewModelState, ObservableStateNotifiesItsGroupOnlyOnChange) {
    TestAreaContext context;
    CountingAreas areas(context);
    // Three read, starred messages: of the counters, only the starred one changes.
    areas.seedInbox(context, 3, true, true);
    // Both spies are made after the seeding, so only the calls below are counted.
    QSignalSpy navigation(&areas.navigation, &Navigation::changed);
    QSignalSpy counts(&areas.accounts, &AccountsArea::countsChanged);

    // Three calls make one signal: the first search changes the text, the second repeats it, and
    // the unified inbox is already the selection in a new model.
    areas.navigation.search(QStringLiteral("invoice"));
    areas.navigation.search(QStringLiteral("invoice"));
    areas.navigation.show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    EXPECT_EQ(navigation.count(), 1);
    // The first refresh takes the starred counter from 0 to 3 and notifies. The second reads the
    // same numbers and stays silent.
    areas.refreshCounts(context);
    areas.refreshCounts(context);
    ASSERT_EQ(areas.accounts.totalStarred(), 3);
    EXPECT_EQ(counts.count(), 1);
    // Still 1 from the search: a change of the counters does not reach the listeners of the
    // navigation.
    EXPECT_EQ(navigation.count(), 1);
}

TEST(ViewModelState, LockHookHidesStandaloneWindowsOnlyOnChange) {
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    QSignalSpy lock(&model.lock(), &LockArea::changed);

    // Nothing is locked yet, so this unlock is no change and the windows are not called.
    unlocked(model);
    EXPECT_TRUE(desktop.readers->privacyLockCalls.empty());
    // The second call finds the model already locked and must not hide the windows again.
    model.lock().lockNow();
    model.lock().lockNow();
    unlocked(model);
    // One true for the lock and one false for the unlock, in that order, for the readers and the
    // composers alike. The repeated lock and the early unlock would show up as extra entries.
    EXPECT_EQ(desktop.readers->privacyLockCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(desktop.composers->privacyLockCalls, (std::vector<bool>{true, false}));
    // The area's own signal follows the same two changes.
    EXPECT_EQ(lock.count(), 2);
}

TEST(ViewModelState, AccountAndFolderLookups) {
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    // The two accounts differ in where they can be found: this one will be in both the list and
    // the map by id, the other in the list alone. Their colours tell them apart in the checks
    // below.
    MailAccount indexed;
    indexed.id = Uuid::random();
    indexed.color = AccountColor::teal;
    MailAccount listedOnly;
    listedOnly.id = Uuid::random();
    listedOnly.color = AccountColor::pink;
    MailViewModelProbe::setAccounts(model, {indexed, listedOnly});
    // The map is deliberately left without the second account, so that finding it depends on the
    // list.
    MailViewModelProbe::setAccountsById(model, {{indexed.id, indexed}});
    MailFolder folder;
    folder.id = "a::INBOX";
    model.accountsArea().setFolders({folder});

    // The account missing from the map is still found through the list. The test stops here if it
    // is not, because the next line dereferences the result.
    ASSERT_TRUE(model.accountsArea().account(listedOnly.id));
    EXPECT_EQ(model.accountsArea().account(listedOnly.id)->color, AccountColor::pink);
    // An id or a folder name that is nowhere gives an empty result, which callers have to check
    // before use.
    EXPECT_FALSE(model.accountsArea().account(Uuid::random()));
    EXPECT_TRUE(model.accountsArea().folder("a::INBOX"));
    EXPECT_FALSE(model.accountsArea().folder("a::Nope"));

    // Aura: a folder selection gives no colour by itself; a missing account falls through.
    model.navigation().show(SidebarSelection::folder("a::INBOX"));
    // The folder exists, but with no account filter and no open message there is no account to
    // take a colour from.
    EXPECT_FALSE(activeAuraAccountColor(model.navigation(), model.accountsArea(), model.reader()));
    // Without an account colour the aura falls back to the highlight colour of the application's
    // palette.
    EXPECT_EQ(activeAuraColor(model.navigation(), model.accountsArea(), model.reader()),
              QGuiApplication::palette().color(QPalette::Highlight));
    // The selected account is a random id that no lookup finds. The search for a colour does not
    // end there but goes on to the account filter set next, which gives pink.
    model.navigation().show(SidebarSelection::account(Uuid::random()));
    model.navigation().filterByAccount(listedOnly.id);
    EXPECT_EQ(activeAuraAccountColor(model.navigation(), model.accountsArea(), model.reader()),
              AccountColor::pink);
    EXPECT_EQ(activeAuraColor(model.navigation(), model.accountsArea(), model.reader()),
              swiftUIColor(AccountColor::pink));
    // The filter is cleared so that pink is no longer available. The selection still names the
    // unknown account, which leaves the open message as the source.
    model.navigation().filterByAccount(std::nullopt);
    MailMessage open;
    open.accountId = indexed.id;
    // The probe puts the message into the reader directly, without a store behind it. Its account
    // id leads to the first account, and so to teal.
    MailViewModelProbe::setSelectedMessageDetail(model, open);
    EXPECT_EQ(activeAuraAccountColor(model.navigation(), model.accountsArea(), model.reader()),
              AccountColor::teal);
}

} // namespace
} // namespace tessary
