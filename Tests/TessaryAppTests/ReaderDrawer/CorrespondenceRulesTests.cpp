// The drawer's list rules (which list a tab shows, search terms and hits, the newest message) and
// the texts, marks and spoken summary of one row.
#include "MailModelBuilders.h"
#include "QtTestSupport.h"

#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "Views/Reader/CorrespondenceHistoryDrawer.h"
#include "Views/Reader/CorrespondenceHistoryRow.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

using Mode = CorrespondenceHistoryDrawer::Mode;
using namespace Qt::StringLiterals;

// Every item has the same sender and no snippet unless a test changes them, so a search hit can be
// traced to the one field that differs. The date is in seconds since 1970.
MailMessage item(const std::string& id, double date, const std::string& subject = "Subject") {
    MailMessage m;
    m.id = id;
    m.subject = subject;
    m.date = Date::fromSecondsSince1970(date);
    m.from = EmailAddress{.name = "Alice Example", .address = "alice@example.com"};
    return m;
}

// Reduces a list to its ids, so one comparison covers both content and order and a failure prints
// readable values.
std::vector<std::string> ids(const std::vector<MailMessage>& list) {
    std::vector<std::string> result;
    for (const MailMessage& m : list)
        result.push_back(m.id);
    return result;
}

// Checks the exact strings and the tab order. The lookup from a string gives no mode for an
// unknown value instead of falling back to a default tab.
TEST(CorrespondenceRules, ModesKeepTheirRawValuesAndOrder) {
    EXPECT_EQ(CorrespondenceHistoryDrawer::allModes[0], Mode::subjectThread);
    EXPECT_EQ(CorrespondenceHistoryDrawer::allModes[1], Mode::senderHistory);
    EXPECT_EQ(CorrespondenceHistoryDrawer::rawValue(Mode::subjectThread), u"同主题往来"_s);
    EXPECT_EQ(CorrespondenceHistoryDrawer::rawValue(Mode::senderHistory), u"与此人往来"_s);
    EXPECT_EQ(CorrespondenceHistoryDrawer::modeFromRawValue(u"与此人往来"_s), Mode::senderHistory);
    EXPECT_EQ(CorrespondenceHistoryDrawer::modeFromRawValue(u"other"_s), std::nullopt);
}

// The tab picks the list, and the other list steps in only when the picked one is empty. The two
// are never merged: with both filled, the conversation tab gives t1 and t2 alone.
TEST(CorrespondenceRules, AnEmptyTabListFallsBackToTheOtherList) {
    const std::vector<MailMessage> thread{item("t1", 1), item("t2", 2)};
    // Dates fall here but rise in the thread list, and both are expected back in their given
    // order, so any sorting inside displayedItems would show up.
    const std::vector<MailMessage> sender{item("s1", 5), item("s2", 4), item("s3", 3)};
    const std::vector<MailMessage> none;
    struct Case {
        const char* name;
        Mode mode;
        // The lists are held by reference, so they have to be declared before the table and
        // outlive it.
        const std::vector<MailMessage>& thread;
        const std::vector<MailMessage>& sender;
        std::vector<std::string> expected;
    } cases[] = {
        {"conversation tab", Mode::subjectThread, thread, sender, {"t1", "t2"}},
        {"sender tab", Mode::senderHistory, thread, sender, {"s1", "s2", "s3"}},
        {"empty conversation shows the sender list", Mode::subjectThread, none, sender, {"s1", "s2", "s3"}},
        {"empty sender list shows the conversation", Mode::senderHistory, thread, none, {"t1", "t2"}},
        {"both empty", Mode::senderHistory, none, none, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(CorrespondenceHistoryDrawer::displayedItems(c.mode, c.thread, c.sender)), c.expected) << c.name;
}

// The query is split at white space and lower-cased, then words that begin with an operator are
// dropped whole. From "invoice from:alice Subject:Plan is:unread has:attachment" only "invoice" is
// left. Operators match in any letter case, but only at the start of a word, so "this:is" stays.
TEST(CorrespondenceRules, OperatorTermsNeverMakeAHit) {
    struct Case {
        const char* name;
        QString query;
        // Expected terms in query order. Runs of spaces must not leave empty terms: "Invoice
        // MARCH" gives exactly two.
        QStringList terms;
    } cases[] = {
        {"empty", u""_s, {}},
        {"words lower-cased in order", u"Invoice  MARCH"_s, {u"invoice"_s, u"march"_s}},
        {"tabs, line breaks and the ideographic space split", u"a\tb\nc\u3000d"_s,
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {"operators dropped with their values", u"invoice from:alice Subject:Plan is:unread has:attachment"_s,
         {u"invoice"_s}},
        {"operators only", u"is:unread has:attachment"_s, {}},
        {"an operator prefix inside a word stays", u"this:is"_s, {u"this:is"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CorrespondenceHistoryDrawer::normalizedSearchTerms(c.query), c.terms) << c.name;
}

// A term hits when it occurs anywhere in the subject, sender name, address or snippet, whatever
// the letter case. One matching term is enough, and a list without terms matches nothing.
TEST(CorrespondenceRules, AHitNeedsOneTermInSubjectSenderOrSnippet) {
    MailMessage invoice = item("a", 1, "March Invoice");
    MailMessage fromBob = item("b", 2, "Lunch");
    fromBob.from = EmailAddress{.name = std::nullopt, .address = "bob@example.com"};
    MailMessage named = item("c", 3, "Hello");
    named.from = EmailAddress{.name = "Carol Chen", .address = "cc@example.com"};
    // The subject lacks the word and the snippet has it in capitals, so this hit depends on the
    // snippet being searched without regard to case.
    MailMessage bySnippet = item("d", 4, "Re: notes");
    bySnippet.snippet = "see the attached INVOICE";
    struct Case {
        const char* name;
        QString query;
        const MailMessage& message;
        bool hit;
    } cases[] = {
        {"subject word", u"invoice from:alice"_s, invoice, true},
        {"operator value alone is no hit", u"invoice from:alice"_s, fromBob, false},
        {"snippet word", u"invoice"_s, bySnippet, true},
        {"operators only", u"is:unread has:attachment"_s, invoice, false},
        {"one of two terms is enough", u"Alice BOB"_s, fromBob, true},
        {"display name", u"chen"_s, named, true},
        {"address", u"cc@example"_s, named, true},
        {"no term", u""_s, invoice, false},
    };
    // Each query first goes through normalizedSearchTerms, as itemMatchesSearch takes ready terms.
    // A query made only of operators arrives as an empty list and so gives no hit.
    for (const Case& c : cases)
        EXPECT_EQ(CorrespondenceHistoryDrawer::itemMatchesSearch(
                      c.message, CorrespondenceHistoryDrawer::normalizedSearchTerms(c.query)),
                  c.hit)
            << c.name;
}

// An empty list gives a null pointer, so callers must check before they read the result. A later
// entry replaces the current best only if it is strictly newer.
TEST(CorrespondenceRules, TheNewestDateWinsAndATieGoesToTheEarlierEntry) {
    EXPECT_EQ(CorrespondenceHistoryDrawer::latestItem({}), nullptr);
    // The newest entry sits in the middle, so simply taking the first or the last one would fail.
    const std::vector<MailMessage> rising{item("a", 1), item("b", 3), item("c", 2)};
    EXPECT_EQ(CorrespondenceHistoryDrawer::latestItem(rising)->id, "b");
    // b and c share the date 5. c is not newer than b, so b is kept.
    const std::vector<MailMessage> tie{item("a", 1), item("b", 5), item("c", 5), item("d", 4)};
    EXPECT_EQ(CorrespondenceHistoryDrawer::latestItem(tie)->id, "b");
    const std::vector<MailMessage> allEqual{item("a", 7), item("b", 7)};
    EXPECT_EQ(CorrespondenceHistoryDrawer::latestItem(allEqual)->id, "a");
}

class CorrespondenceRowTest : public ::testing::Test {
protected:
    // The language setting is shared by the whole process, so one chosen by a test would otherwise
    // carry over into the tests after it.
    void TearDown() override { L10n::shared().setPreference(AppLanguage::zhHans); }
    // Builds a row without a parent, owned by the caller. The two empty callbacks stand for
    // selecting the row and for opening it in a window, in that order.
    static std::unique_ptr<CorrespondenceHistoryRow> row(const MailMessage& m, bool current, bool hit,
                                                         QString query = {}) {
        return std::make_unique<CorrespondenceHistoryRow>(m, current, hit, query, QColor(Qt::blue), [] {}, [] {});
    }
};

// The summary joins direction, sender, date and subject with a full-width comma in every language.
// The marks come last, the search match before the open one, and a mark that does not apply leaves
// no empty part.
TEST_F(CorrespondenceRowTest, SummaryNamesDirectionSenderDateSubjectAndMarks) {
    MailMessage received = item("r", 1'700'000'000, "Quarterly plan");
    MailMessage sent = item("s", 1'700'000'000, "Reply");
    sent.folderRole = FolderRole::sent;
    // An empty name, unlike a missing one, is still a value; the summary has to pass over it and
    // use the address.
    sent.from = EmailAddress{.name = "", .address = "me@example.com"};
    // Both messages have the same date, so one text serves all cases. It is made before any case
    // sets its language and is expected to read the same in each.
    const QString date = MailDateFormatter::shortRelative(received.date);
    struct Case {
        AppLanguage language;
        const MailMessage& message;
        bool current;
        bool hit;
        QString badge;
        QString summary;
    } cases[] = {
        {AppLanguage::en, received, true, true, u"R"_s,
         u"Received，Alice Example，"_s + date + u"，Quarterly plan，Search Match，Currently Open"_s},
        {AppLanguage::zhHans, received, false, false, u"收"_s, u"收到，Alice Example，"_s + date + u"，Quarterly plan"_s},
        {AppLanguage::ja, sent, false, true, u"送"_s, u"送信，me@example.com，"_s + date + u"，Reply，検索一致"_s},
        {AppLanguage::zhHans, sent, true, false, u"发"_s, u"发出，me@example.com，"_s + date + u"，Reply，当前正在阅读"_s},
        {AppLanguage::en, sent, false, false, u"S"_s, u"Sent，me@example.com，"_s + date + u"，Reply"_s},
    };
    for (const Case& c : cases) {
        // Set before the row is built, so that any text composed during construction is already in
        // the case's language.
        L10n::shared().setPreference(c.language);
        auto r = row(c.message, c.current, c.hit);
        EXPECT_EQ(r->directionBadgeText(), c.badge);
        EXPECT_EQ(r->accessibleSummary(), c.summary);
        // Qt owns this interface and ties it to the button, so it is not deleted here and is used
        // only while the row lives.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(r->mainButton());
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name), c.summary);
        EXPECT_EQ(spoken->role(), QAccessible::Button);
        // With no children, a screen reader meets the row as one button carrying the full summary,
        // not as separate labels.
        EXPECT_EQ(spoken->childCount(), 0);
        // The state is a one-bit integer field, so it is turned into a bool for the comparison.
        EXPECT_EQ(bool(spoken->state().selected), c.current);
    }
}

// The stored snippet may be HTML: tags are removed and &nbsp; becomes a plain space. Text that is
// only white space ends up empty. Long text is cut to 180 characters plus an ellipsis, so 200
// become 181.
TEST_F(CorrespondenceRowTest, SnippetIsExtractedAndABlankOneLeavesNoDash) {
    struct Case {
        std::string stored;
        QString shown;
    } cases[] = {
        {"", u""_s},
        {"  \n\t ", u""_s},
        {"<p>Hello&nbsp;<b>there</b></p>", u"Hello there"_s},
        {std::string(200, 'x'), QString(180, u'x') + u"…"_s},
    };
    for (const Case& c : cases) {
        MailMessage m = item("m", 1);
        m.snippet = c.stored;
        EXPECT_EQ(row(m, false, false)->snippetText(), c.shown) << c.stored;
    }
}

TEST_F(CorrespondenceRowTest, TheWindowButtonShowsOnHoverExceptOnTheCurrentRow) {
    L10n::shared().setPreference(AppLanguage::en);
    MailMessage m = item("m", 1, "Budget");
    // Separate counters for the two callbacks show which button took a click. They are declared
    // before the window, so they outlive the rows whose callbacks refer to them.
    int opened = 0;
    int selected = 0;
    QWidget window;
    auto* other = new CorrespondenceHistoryRow(m, false, false, {}, QColor(Qt::blue), [&] { ++selected; },
                                               [&] { ++opened; }, &window);
    auto* current = new CorrespondenceHistoryRow(m, true, false, {}, QColor(Qt::blue), [] {}, [] {}, &window);
    // The rows cover y 0 to 29 and y 40 to 69, so the pointer positions y 15 and y 55 used below
    // each fall inside exactly one of them.
    other->setGeometry(0, 0, 600, 30);
    current->setGeometry(0, 40, 600, 30);
    window.resize(600, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_FALSE(other->isWindowButtonShown());
    // The pointer moves over the row, then onto the other row and off the window.
    QTest::mouseMove(&window, QPoint(20, 15));
    ASSERT_TRUE(waitUntil([&] { return other->isHovered(); }));
    ASSERT_TRUE(other->isWindowButtonShown());
    EXPECT_EQ(other->windowButton()->toolTip(), u"Open in Standalone Window"_s);
    EXPECT_EQ(other->windowButton()->accessibleName(), u"Open Budget in a Separate Window"_s);
    // Being marked as shown is not enough: until the button has a width, its centre is no usable
    // point to click.
    ASSERT_TRUE(waitUntil([&] { return other->windowButton()->isVisible() && other->windowButton()->width() > 0; }));
    // A click on the window button must only open the window. The selected counter staying at 0
    // shows that the row beneath did not react as well.
    QTest::mouseClick(other->windowButton(), Qt::LeftButton, {}, other->windowButton()->rect().center());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(selected, 0);
    QTest::mouseClick(other->mainButton(), Qt::LeftButton, {}, QPoint(20, other->mainButton()->height() / 2));
    EXPECT_EQ(selected, 1);

    QTest::mouseMove(&window, QPoint(20, 55));
    // Waits for both changes, since one row gaining the hover and the other losing it arrive as
    // separate events.
    ASSERT_TRUE(waitUntil([&] { return current->isHovered() && !other->isHovered(); }));
    EXPECT_FALSE(other->isWindowButtonShown());
    EXPECT_FALSE(current->isWindowButtonShown()) << "the current row never offers a window";
}

} // namespace
} // namespace tessary::testing
