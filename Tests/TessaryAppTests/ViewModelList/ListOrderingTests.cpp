// The list column's derived state: conversations, sort orders, sections and their titles,
// row highlights and the unread count.
#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "TestAreaContext.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PreferencesArea.h"

#include <QDateTime>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::ListAreas;
using testing::TestAreaContext;

// The two accounts whose inboxes the list shows.
const MailAccount kFirst = testing::makeAccount(1);
const MailAccount kSecond = testing::makeAccount(2);

// Counts back in fixed days of 86,400 seconds from the current whole second, so the result keeps
// the time of day only while no clock change lies between. A negative argument gives a future
// date: -1.5 is 36 hours ahead.
Date daysAgo(double days) { return Date::fromSecondsSince1970(static_cast<double>(QDateTime::currentSecsSinceEpoch()) - days * 86400.0); }

// The row starts out read, so a test that needs an unread one must clear the flag itself. Folder
// and UID are left unset here; listed() fills them in from the account.
MailMessage message(std::string id, std::string subject, Date date, Uuid account = kFirst.id) {
    MailMessage row;
    row.id = std::move(id);
    row.subject = std::move(subject);
    row.date = date;
    row.accountId = account;
    row.isRead = true;
    return row;
}

std::vector<std::string> ids(const std::vector<MessageRow>& rows) {
    std::vector<std::string> out;
    for (const MessageRow& row : rows) out.push_back(row->id);
    return out;
}

// Collects the titles as the sections hold them, before localizedSectionTitle() turns them into
// display text, so the expected values are keys such as "__read__".
std::vector<QString> keys(const std::vector<MessageSection>& sections) {
    std::vector<QString> out;
    for (const MessageSection& section : sections) out.push_back(section.title);
    return out;
}

// The unified inbox's list over a store of its own.
class ListOrdering : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        // Accounts and inboxes go into the store once, here; listed() later seeds messages alone
        // and relies on these folders being present.
        context.seed({kFirst, kSecond}, {firstInbox, secondInbox});
    }
    void TearDown() override { settle(); }

    // A failed ASSERT returns from this helper only, so the caller carries on with the test
    // already marked as failed.
    void settle() { ASSERT_TRUE(context.finishStoreWork()); }
    // The store's inboxes hold `rows` alone (each in its account's inbox, in this order), and the
    // list has read them back.
    void listed(std::vector<MailMessage> rows) {
        // Rows of an earlier call are found through the loaded list, which is how one test can
        // call listed() several times with unrelated messages. On the first call the list is empty
        // and nothing is deleted.
        for (const MessageRow& row : list.messages()) context.store()->deleteMessage(row->id);
        for (MailMessage& row : rows) {
            const MailFolder& inbox = row.accountId == kSecond.id ? secondInbox : firstInbox;
            row.folderId = inbox.id;
            row.folderRole = inbox.role;
            // The counter runs on across calls, so no two rows of a test share a UID: after a call
            // with five rows, the next one starts at 6.
            row.uid = ++m_uid;
        }
        context.seed({}, {}, rows);
        list.reloadMessages();
        settle();
        ASSERT_EQ(list.messages().size(), rows.size());
    }

    const MailFolder firstInbox = testing::makeFolder(kFirst, "INBOX", FolderRole::inbox);
    const MailFolder secondInbox = testing::makeFolder(kSecond, "INBOX", FolderRole::inbox);
    // Declaration order matters from here on: the areas are built over the context and the two
    // references point into the areas. Destruction runs in reverse, so the context outlives what
    // uses it.
    TestAreaContext context;
    ListAreas areas{context};
    MessageListArea& list = areas.list;
    PreferencesArea& preferences = areas.preferences;

private:
    std::uint32_t m_uid = 0;
};

TEST_F(ListOrdering, ConversationsCollapseWithoutCaseFoldingAndNeverAcrossAccounts) {
    const Uuid a = kFirst.id, b = kSecond.id;
    // The ages rise with the ids, so newest-first order is simply 1 to 6 and any gap in the
    // expected ids is a collapsed row.
    auto newest = message("1", "Re: Plan", daysAgo(0.01), a);
    auto older = message("2", "Fwd: Plan", daysAgo(0.02), a);
    older.isRead = false;
    older.hasAttachments = true;
    auto lower = message("3", "plan", daysAgo(0.03), a);
    auto other = message("4", "Plan", daysAgo(0.04), b);
    auto blank = message("5", "Re:", daysAgo(0.05), a);
    auto blank2 = message("6", "", daysAgo(0.06), a);
    listed({newest, older, lower, other, blank, blank2});
    preferences.setGroupByConversation(true);

    // Only "2" disappears: "Re: Plan" and "Fwd: Plan" share a subject once the prefixes are gone.
    // "plan" differs by case, "4" belongs to the other account, and the two blank subjects are not
    // treated as one conversation.
    EXPECT_EQ(ids(list.visibleMessages()), (std::vector<std::string>{"1", "3", "4", "5", "6"}));
    // Conversations of a single message have no entry in the map, so a missing id means a count of
    // one.
    EXPECT_EQ(list.threadCountByMessageId(), (CountByMessageId{{"1", 2}}));
    EXPECT_FALSE(list.visibleMessages()[0]->isRead); // the older member is unread
    EXPECT_TRUE(list.visibleMessages()[0]->hasAttachments);
    EXPECT_EQ(list.unreadInCurrentList(), 1);
    EXPECT_TRUE(list.messages()[0]->isRead); // the loaded rows stay as loaded

    preferences.setGroupByConversation(false);
    EXPECT_EQ(list.visibleMessages().size(), 6u);
    EXPECT_TRUE(list.threadCountByMessageId().empty());
}

TEST_F(ListOrdering, SortOrdersAndTheirSections) {
    auto today = message("t", "a", daysAgo(0.0001));
    // Noon of the previous calendar day stays in yesterday's section whatever time the test runs,
    // which a fixed number of hours back would not guarantee.
    auto yesterday = message("y", "b", Date::fromSecondsSince1970(QDateTime(QDate::currentDate().addDays(-1), QTime(12, 0)).toSecsSinceEpoch()));
    auto sixDays = message("w", "c", daysAgo(6));
    auto eightDays = message("e", "d", daysAgo(8));
    auto tomorrow = message("f", "e", daysAgo(-1.5));
    listed({tomorrow, today, yesterday, sixDays, eightDays});
    EXPECT_EQ(keys(list.groupedMessages()), (std::vector<QString>{QStringLiteral("今天"), QStringLiteral("昨天"),
                                                                   QStringLiteral("本周"), QStringLiteral("更早")}));
    EXPECT_EQ(ids(list.groupedMessages()[2].items), (std::vector<std::string>{"f", "w"})); // tomorrow is "this week"

    preferences.setSortOrder(MessageSortOrder::oldest);
    // Oldest first reverses the rows, and the sections follow the same direction, so the earliest
    // section now leads.
    EXPECT_EQ(ids(list.visibleMessages()), (std::vector<std::string>{"e", "w", "y", "t", "f"}));
    EXPECT_EQ(list.groupedMessages().front().title, QStringLiteral("更早"));

    // Equal dates keep the store order.
    const Date same = daysAgo(3);
    listed({message("p", "x", same), message("q", "y", same)});
    EXPECT_EQ(ids(list.visibleMessages()), (std::vector<std::string>{"p", "q"}));

    preferences.setSortOrder(MessageSortOrder::unreadFirst);
    // Both rows are read, and the unread section is left out altogether instead of appearing
    // empty.
    EXPECT_EQ(keys(list.groupedMessages()), (std::vector<QString>{QStringLiteral("__read__")}));
    listed({});
    EXPECT_TRUE(list.groupedMessages().empty());
}

// The date sections split at local midnight: the first and last moments of today and yesterday,
// and the moment before yesterday began.
TEST_F(ListOrdering, DateSectionsSplitAtLocalMidnight) {
    // Each boundary derives from this one reading of the date, so they agree with one another.
    const QDate today = QDate::currentDate();
    const auto at = [](const QDateTime& when, qint64 offsetMs) {
        // Dividing by 1000.0 keeps the milliseconds. With whole seconds, an offset of -1 could not
        // express the last moment before midnight.
        return Date::fromSecondsSince1970(double(when.toMSecsSinceEpoch() + offsetMs) / 1000.0);
    };
    // startOfDay() returns the first valid moment of the day, which is later than 00:00 where a
    // clock change skips midnight.
    const QDateTime todayStart = today.startOfDay();
    const QDateTime yesterdayStart = today.addDays(-1).startOfDay();
    listed({message("today-first", "a", at(todayStart, 0)),
                       message("tomorrow-first", "b", at(today.addDays(1).startOfDay(), 0)),
                       message("yesterday-last", "c", at(todayStart, -1)),
                       message("yesterday-first", "d", at(yesterdayStart, 0)),
                       message("before-yesterday", "e", at(yesterdayStart, -1)),
                       message("eight-days", "f", daysAgo(8))});
    const auto& sections = list.groupedMessages();
    ASSERT_EQ(keys(sections), (std::vector<QString>{QStringLiteral("今天"), QStringLiteral("昨天"),
                                                     QStringLiteral("本周"), QStringLiteral("更早")}));
    EXPECT_EQ(ids(sections[0].items), (std::vector<std::string>{"today-first"}));
    EXPECT_EQ(ids(sections[1].items), (std::vector<std::string>{"yesterday-last", "yesterday-first"}));
    // One millisecond before yesterday began is enough to move a row into this section, and the
    // future row shares it, ahead by date.
    EXPECT_EQ(ids(sections[2].items), (std::vector<std::string>{"tomorrow-first", "before-yesterday"}));
    EXPECT_EQ(ids(sections[3].items), (std::vector<std::string>{"eight-days"}));
}

TEST_F(ListOrdering, SenderOrderFoldsCaseAndPutsTheNewerFirst) {
    auto older = message("1", "s", daysAgo(2));
    older.from = EmailAddress{"alice", "z@example.com"};
    auto newer = message("2", "s", daysAgo(1));
    newer.from = EmailAddress{"Alice", "y@example.com"};
    auto bare = message("3", "s", daysAgo(1));
    bare.from = EmailAddress{std::nullopt, "bob@example.com"};
    auto first = message("4", "s", daysAgo(1));
    first.from = EmailAddress{"Aaron", "q@example.com"};
    listed({older, newer, bare, first});
    preferences.setSortOrder(MessageSortOrder::senderAsc);
    EXPECT_EQ(ids(list.visibleMessages()), (std::vector<std::string>{"4", "2", "1", "3"}));
    EXPECT_EQ(keys(list.groupedMessages()), (std::vector<QString>{QStringLiteral("__sender_asc__")}));

    auto small = message("s", "s", daysAgo(1));
    small.size = 10;
    auto bigOld = message("b", "s", daysAgo(3));
    bigOld.size = 99;
    auto bigNew = message("n", "s", daysAgo(2));
    bigNew.size = 99;
    listed({small, bigOld, bigNew});
    preferences.setSortOrder(MessageSortOrder::largestFirst);
    // The two messages of size 99 tie and the newer one, two days old against three, goes first;
    // "s" is the newest of all but the smallest.
    EXPECT_EQ(ids(list.visibleMessages()), (std::vector<std::string>{"n", "b", "s"}));
}

TEST_F(ListOrdering, RowHighlightsAreCodesAndTrackingNumbersOnly) {
    auto tracking = message("1", "Your parcel", daysAgo(1));
    // The snippet holds an amount as well as a tracking number, so the test shows which of them
    // the row picks.
    tracking.snippet = "Total ¥128.00, tracking number SF1234567890123";
    auto amountOnly = message("2", "Receipt", daysAgo(1));
    amountOnly.snippet = "Total ¥128.00";
    listed({tracking, amountOnly});
    // The presence check must stop the test on failure, because at() throws for a missing key.
    ASSERT_EQ(list.primaryHighlightsByMessageId().count("1"), 1u);
    EXPECT_EQ(list.primaryHighlightsByMessageId().at("1").kind, SmartHighlightKind::trackingNumber);
    EXPECT_EQ(list.primaryHighlightsByMessageId().count("2"), 0u);
}

TEST_F(ListOrdering, SectionTitlesAndOrderedRows) {
    L10n::shared().setPreference(AppLanguage::en);
    // The count appears only in titles that have a place for it: the unread title shows 12, while
    // "Today" ignores the number passed in.
    EXPECT_EQ(list.localizedSectionTitle(QStringLiteral("__unread__"), 12), QStringLiteral("Unread (12)"));
    EXPECT_EQ(list.localizedSectionTitle(QStringLiteral("今天"), 0), QStringLiteral("Today"));
    // An unknown key comes back unchanged, not as an empty title.
    EXPECT_EQ(list.localizedSectionTitle(QStringLiteral("no such key"), 0), QStringLiteral("no such key"));
    L10n::shared().setPreference(AppLanguage::ja);
    EXPECT_EQ(list.localizedSectionTitle(QStringLiteral("__largest_first__"), 0), QStringLiteral("サイズ順（大きい順）"));
    // The language belongs to a shared object, not to the fixture, so this last choice stays in
    // force after the test ends.
    L10n::shared().setPreference(AppLanguage::zhHans);
    EXPECT_EQ(list.localizedSectionTitle(QStringLiteral("__read__"), 3), QStringLiteral("已读邮件 (3)"));

    listed({message("old", "x", daysAgo(9)), message("new", "y", daysAgo(0.001))});
    preferences.setSortOrder(MessageSortOrder::oldest);
    EXPECT_EQ(ids(list.orderedListMessages()), (std::vector<std::string>{"old", "new"}));
    preferences.setGroupListByDate(false);
    // Without date sections the ordered rows are exactly the visible ones.
    EXPECT_EQ(ids(list.orderedListMessages()), ids(list.visibleMessages()));
}

TEST_F(ListOrdering, AnIdenticalRebuildNotifiesNothing) {
    listed({message("1", "x", daysAgo(1))});
    // The spy is created after listed(), so signals from loading are not counted. Its name hides
    // the fixture's list, hence the access through areas.
    QSignalSpy list(&areas.list, &MessageListArea::changed);
    areas.list.rebuildMessageDerivedCaches();
    EXPECT_EQ(list.count(), 0);
}

} // namespace
} // namespace tessary
