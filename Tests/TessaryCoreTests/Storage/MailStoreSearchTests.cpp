// Message queries: scopes and the duplicate-copy filter, the search language, threads,
// correspondence with one sender, recent correspondents and per-sender counts.
#include "MailStoreTestSupport.h"

#include "Platform/Text.h"

#include <algorithm>

namespace tessary::testing {
namespace {

// Subjects stand in for whole messages in the expected lists; the order is kept, so it is tested
// too.
std::vector<std::string> subjects(const std::vector<MailMessage>& messages) {
    std::vector<std::string> out;
    for (const auto& message : messages)
        out.push_back(message.subject);
    return out;
}

// Fixture with five inbox messages, each the only one with a certain trait, so that a search shows
// by its result which condition applied. Their dates run from 100 to 500 in the order they are
// made, so lists with the newest first show them in reverse.
class SearchTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        projects = makeFolder(account, "Projects", FolderRole::custom);
        store->upsertFolders({projects});

        // The only message with an attachment and the only one left unread; the other four are
        // marked read below.
        auto budget = makeMessage(inbox, 1, "Budget 2027", "<budget@x>", 100);
        budget.from = EmailAddress{.name = "Alice Wong", .address = "alice@corp.example"}.normalized();
        budget.hasAttachments = true;
        auto lunch = makeMessage(inbox, 2, "Lunch plans", std::nullopt, 200);
        lunch.from = EmailAddress{.name = "Bob", .address = "bob@example.com"}.normalized();
        lunch.isRead = true;
        lunch.isStarred = true;
        lunch.snippet = "shall we meet at noon";
        // A sender without a name, so "from:carol" can match only the address. The percent sign in
        // the body is there for the search for "100%".
        auto report = makeMessage(inbox, 3, "Quarterly report", std::nullopt, 300);
        report.from = EmailAddress{.address = "carol@example.com"}.normalized();
        report.textBody = "the 100% complete figures";
        report.isRead = true;
        auto noted = makeMessage(inbox, 4, "Misc", std::nullopt, 400);
        noted.from = EmailAddress{.address = "dan@example.com"}.normalized();
        noted.privateNote = "call the notary";
        noted.isRead = true;
        // The space in the subject is plain ASCII, while one of the queries separates the same two
        // words with an ideographic space.
        auto chinese = makeMessage(inbox, 5, "季度预算 讨论", std::nullopt, 500);
        chinese.from = EmailAddress{.name = "王小明", .address = "wang@example.cn"}.normalized();
        chinese.isRead = true;
        store->upsertMessages({budget, lunch, report, noted, chinese});
    }

    // Searches all folders and accounts. The limit is well above the number of messages here, so
    // it never cuts a result.
    std::vector<std::string> search(const std::string& text) {
        return subjects(store->fetchMessages({.searchQuery = text, .limit = 50}));
    }

    MailFolder projects;
};

TEST_F(SearchTest, SearchLanguage) {
    using List = std::vector<std::string>;
    // One query with the subjects it must list. The situation goes into the trace, so a failure
    // names the rule that was broken.
    struct Case {
        const char* situation;
        std::string query;
        List expected; // newest first
    };
    // Several empty lists are the point of their case. In "subject: budget" the bare prefix
    // becomes a word that no text has, though "budget" alone would match. "is:read" finds nothing
    // although four messages are read. The quoted search splits at the space into two words that
    // each keep a quote character, and no text contains those.
    const Case cases[] = {
        {"only spaces add no condition",
         "   \t ",
         {"季度预算 讨论", "Misc", "Quarterly report", "Lunch plans", "Budget 2027"}},
        {"from: matches the sender name, ASCII case ignored", "FROM:alice", {"Budget 2027"}},
        {"from: matches the sender address", "from:bob@example", {"Lunch plans"}},
        {"a bare from: is a free word", "from:", {}},
        {"subject: limits to the subject", "subject:report", {"Quarterly report"}},
        {"subject: followed by a space searches both words", "subject: budget", {}},
        {"has:attachment", "has:attachment", {"Budget 2027"}},
        {"has:attachments", "HAS:ATTACHMENTS", {"Budget 2027"}},
        {"IS:UNREAD works as is:unread", "IS:UNREAD", {"Budget 2027"}},
        {"is:read is an ordinary word", "is:read", {}},
        {"is:starred", "is:starred", {"Lunch plans"}},
        {"free words are combined with AND", "lunch noon", {"Lunch plans"}},
        {"free word in the snippet", "NOON", {"Lunch plans"}},
        {"free word in the text body", "figures", {"Quarterly report"}},
        {"free word in the private note", "notary", {"Misc"}},
        {"operators and words combine", "from:carol figures", {"Quarterly report"}},
        {"underscore matches any one character", "L_nch", {"Lunch plans"}},
        {"percent matches any run", "Quar%port", {"Quarterly report"}},
        {"a literal percent still matches itself", "100%", {"Quarterly report"}},
        {"quotes are ordinary characters", "\"lunch plans\"", {}},
        {"Chinese words split at the space", "预算 讨论", {"季度预算 讨论"}},
        {"ideographic space separates words", "季度\u3000讨论", {"季度预算 讨论"}},
        {"sender name in Chinese", "from:王小明", {"季度预算 讨论"}},
        {"a quote cannot break out of the pattern", "x' OR '1'='1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(search(c.query), c.expected);
    }
}

TEST_F(SearchTest, ScopesAndTheDuplicateCopyFilter) {
    auto other = makeAccount(2);
    store->upsertAccount(other);
    auto otherInbox = makeFolder(other, "INBOX", FolderRole::inbox);
    auto flagged = makeFolder(account, "Starred", FolderRole::flagged);
    auto more = makeFolder(account, "More", FolderRole::custom);
    store->upsertFolders({otherInbox, flagged, more});

    // With the message from the set-up, "<budget@x>" now exists in inbox, archive, starred and
    // custom folders and in a second account. The pair has copies only in custom folders, and the
    // last two messages have none.
    store->upsertMessages({
        makeMessage(archive, 1, "archived copy of budget", "<budget@x>", 100),
        makeMessage(flagged, 1, "flagged copy of budget", "<budget@x>", 100),
        makeMessage(projects, 1, "custom copy of budget", "<budget@x>", 100),
        makeMessage(otherInbox, 1, "same id in the other account", "<budget@x>", 90),
        makeMessage(projects, 2, "two custom copies (first)", "<pair@x>", 50),
        makeMessage(more, 2, "two custom copies (second)", "<pair@x>", 50),
        makeMessage(archive, 3, "only in the archive", "<lonely@x>", 40),
        makeMessage(trash, 4, "in the trash", "<t@x>", 30),
    });

    // Without a folder, role or account, copies within one account are reduced to one row, and the
    // inbox copy is preferred. The same Message-ID in another account is a different message and
    // stays.
    auto unified = subjects(store->fetchMessages({.limit = 50}));
    auto has = [&](const std::string& subject) {
        return std::find(unified.begin(), unified.end(), subject) != unified.end();
    };
    EXPECT_TRUE(has("Budget 2027"));
    EXPECT_FALSE(has("archived copy of budget"));
    EXPECT_FALSE(has("flagged copy of budget"));
    EXPECT_FALSE(has("custom copy of budget"));
    EXPECT_TRUE(has("same id in the other account"));
    // Of two custom copies the one whose id sorts lowest stays ("...::More::2" < "...::Projects::2").
    EXPECT_TRUE(has("two custom copies (second)"));
    EXPECT_FALSE(has("two custom copies (first)"));
    EXPECT_TRUE(has("only in the archive"));
    EXPECT_TRUE(has("in the trash")); // a plain unified view spans every role

    // Within a role the copy in the archive is listed, although the unified view hides it behind
    // the inbox copy.
    EXPECT_EQ((subjects(store->fetchMessages({.folderRole = FolderRole::archive, .limit = 50}))),
              (std::vector<std::string>{"archived copy of budget", "only in the archive"}));
    // A folder id wins over a role.
    EXPECT_EQ((subjects(store->fetchMessages(
                  {.folderId = trash.id, .folderRole = FolderRole::inbox, .limit = 50}))),
              std::vector<std::string>{"in the trash"});
    // Only the message of the second account may count here, although its Message-ID also occurs
    // four times in the first.
    EXPECT_EQ((store->fetchMessages({.accountId = other.id, .limit = 50}).size()), 1u);

    // Unread and starred together: the unread exclusion applies and both flags are required.
    auto starredUnread = makeMessage(inbox, 9, "starred and unread", std::nullopt, 600);
    starredUnread.isStarred = true;
    auto starredUnreadTrash = makeMessage(trash, 9, "starred and unread in trash", std::nullopt, 600);
    starredUnreadTrash.isStarred = true;
    store->upsertMessages({starredUnread, starredUnreadTrash});
    EXPECT_EQ((subjects(store->fetchMessages({.unreadOnly = true, .starredOnly = true, .limit = 50}))),
              std::vector<std::string>{"starred and unread"});

    // Bodies only when asked for.
    EXPECT_FALSE(
        store->fetchMessages({.folderId = inbox.id, .searchQuery = "figures", .limit = 5})[0].textBody);
    EXPECT_TRUE(
        store
            ->fetchMessages(
                {.folderId = inbox.id, .searchQuery = "figures", .limit = 5, .includeBodies = true})[0]
            .textBody);
}

TEST_F(SearchTest, ThreadsBySubjectAndReferences) {
    // Prefixes are removed repeatedly, in any ASCII case, in Chinese too, and with a full-width
    // colon or a space before the colon. "Review" stays whole because no colon follows its "Re". A
    // subject that is only a prefix becomes empty.
    EXPECT_EQ(MailStore::normalizeThreadSubject("Re: Fwd: Budget"), "Budget");
    EXPECT_EQ(MailStore::normalizeThreadSubject("RE：回复: Budget"), "Budget");
    EXPECT_EQ(MailStore::normalizeThreadSubject("Review"), "Review");
    EXPECT_EQ(MailStore::normalizeThreadSubject("Re: "), "");
    EXPECT_EQ(MailStore::normalizeThreadSubject("  转发：fw : 周报  "), "周报");

    auto start = makeMessage(inbox, 20, "Plan", "<plan@x>", 1000);
    auto reply = makeMessage(inbox, 21, "RE: plan", "<r1@x>", 1100);
    auto forward = makeMessage(sent, 22, "Fwd: Plan", "<f1@x>", 1200);
    auto planning = makeMessage(inbox, 23, "Planning", "<p2@x>", 1300);
    auto pointer = makeMessage(inbox, 24, "Different subject", "<d@x>", 1400);
    // The first message is named only here, as the second of two references. The subject has
    // nothing in common with the thread, so a subject match cannot find this one.
    pointer.references = "<other@x> <plan@x>";
    auto archiveCopy = makeMessage(archive, 21, "RE: plan", "<r1@x>", 1100);
    auto query = makeMessage(inbox, 25, "Re: Plan", "<q@x>", 1500);
    // The archive copy comes before the inbox copy in the batch, so the two stand in a fixed order
    // whatever the store prefers.
    store->upsertMessages({start, archiveCopy, reply, forward, planning, pointer, query});

    auto thread = store->fetchRelatedThreadMessages(query, 50);
    // Oldest first, and the message asked about is included. "Planning" merely begins with the
    // same letters and stays out, and so does the message tied to the thread by a reference, since
    // the query message has no Message-ID in common with it.
    EXPECT_EQ(subjects(thread), (std::vector<std::string>{"Plan", "RE: plan", "Fwd: Plan", "Re: Plan"}));
    EXPECT_EQ(thread[1].folderRole, FolderRole::inbox); // the inbox copy replaces the archive copy

    auto byReference = store->fetchRelatedThreadMessages(start, 50);
    // Compares whole messages and not just ids, so the row in the thread must equal the one
    // fetched on its own.
    EXPECT_NE(std::find(byReference.begin(), byReference.end(), *store->fetchMessageDetail(pointer.id)),
              byReference.end());

    // Its subject is empty once the prefix is gone, and it was never stored. The result still has
    // one entry and does not gather unrelated mail.
    auto empty = makeMessage(inbox, 26, "Re:", "<e@x>");
    EXPECT_EQ(store->fetchRelatedThreadMessages(empty, 50).size(), 1u);
}

// The reader's one-pass read of both lists gives what the two queries give, with or without the
// bodies: over threads by subject, Message-ID, In-Reply-To and References, copies in several
// folders, recipients in any ASCII letter case, a LIKE wildcard and a non-ASCII letter in an
// address, Trash and Junk, another account, dates shared by several rows, and limits that cut.
TEST_F(SearchTest, ThreadAndCorrespondenceInOnePassMatchTheTwoQueries) {
    const MailFolder junk = makeFolder(account, "Junk", FolderRole::junk);
    const MailAccount other = makeAccount(2);
    store->upsertAccount(other);
    const MailFolder otherInbox = makeFolder(other, "INBOX", FolderRole::inbox);
    store->upsertFolders({junk, otherInbox});
    // Replaces the recipients as well as the sender. Called without a list it clears them, so that
    // no address put there by makeMessage adds to the correspondence.
    const auto from = [](MailMessage message, const char* address, std::vector<EmailAddress> to = {}) {
        message.from = EmailAddress{.address = address}.normalized();
        message.to = std::move(to);
        return message;
    };
    const auto at = [](const char* address) { return EmailAddress{.address = address}.normalized(); };
    auto start = from(makeMessage(inbox, 40, "Plan", "<plan@x>", 1000), "ann@example.com");
    start.textBody = "the plan";
    auto reply = from(makeMessage(inbox, 41, "RE: plan", "<r1@x>", 1100), "a_b@example.com", {at("ann@example.com")});
    reply.inReplyTo = "<plan@x>";
    reply.htmlBody = "<p>agreed</p>";
    // A second copy of the reply, equal in Message-ID, date and texts. Id, folder, role and UID
    // must change together to make it a proper row of the archive.
    auto archived = reply;
    archived.id = MailMessage::identifier(archive.id, 41);
    archived.folderId = archive.id;
    archived.folderRole = FolderRole::archive;
    archived.uid = 41;
    // This copy and the next share a Message-ID and the date 1100 with different UIDs and senders
    // in different letter case. With the reply and its archive copy, four rows have that date, so
    // the order of ties matters.
    auto projectCopy = from(makeMessage(projects, 42, "Fwd: Plan", "<f1@x>", 1100), "ANN@Example.com");
    auto inboxCopy = from(makeMessage(inbox, 43, "Fwd: Plan", "<f1@x>", 1100), "ann@example.com");
    auto pointer = from(makeMessage(sent, 44, "Other words", "<d@x>", 1200), account.emailAddress.c_str(),
                        {at("Ann@EXAMPLE.com")});
    pointer.references = "<zero@x> <plan@x>";
    pointer.cc = {at("aXb@example.com")};
    auto planning = from(makeMessage(inbox, 45, "Planning", "<p2@x>", 1300), "élise@example.com");
    auto trashed = from(makeMessage(trash, 46, "Re: Plan", "<t@x>", 1400), "ann@example.com");
    auto spam = from(makeMessage(junk, 47, "plan", "<j@x>", 1500), "a_b@example.com");
    // Has the Message-ID and subject of the first message but belongs to the other account, so it
    // must not enter that message's thread.
    auto elsewhere = from(makeMessage(otherInbox, 48, "Plan", "<plan@x>", 1600), "ann@example.com");
    auto upper = from(makeMessage(inbox, 49, "Re: Plan", "<q@x>", 1700), "Élise@example.com", {at("a_b@example.com")});
    // The subject is only a prefix and the sender only spaces, so neither gives anything to search
    // by.
    auto blank = from(makeMessage(inbox, 50, "Re: ", "<b@x>", 1800), "  ");
    store->upsertMessages(
        {start, reply, archived, projectCopy, inboxCopy, pointer, planning, trashed, spam, elsewhere, upper, blank});

    // Takes the rows by value and clears the bodies in the copy, so the full lists can still be
    // compared elsewhere. The result is what a read without bodies must give: everything else
    // unchanged.
    const auto withoutBodies = [](std::vector<MailMessage> rows) {
        for (MailMessage& row : rows) {
            row.textBody.reset();
            row.htmlBody.reset();
        }
        return rows;
    };
    std::vector<MailMessage> shown = store->fetchMessages({.limit = 100, .includeBodies = true});
    shown.push_back(from(makeMessage(inbox, 99, "", std::nullopt, 1900), "")); // neither list is read
    for (const MailMessage& message : shown) {
        // With 50 no list is cut, as the store holds fewer messages. The pair 2 and 3 cuts both
        // lists at different lengths, so mixed-up limits would show, and 1 and 1 leaves a single
        // row.
        for (const auto& [threadLimit, senderLimit] : {std::pair{50, 50}, std::pair{2, 3}, std::pair{1, 1}}) {
            const std::string label = message.subject + " / " + message.from.address + " / " +
                                      std::to_string(threadLimit) + "," + std::to_string(senderLimit);
            // The two separate queries are the reference here; the one-pass read has to give equal
            // lists, in the same order and with every field the same.
            const auto thread = store->fetchRelatedThreadMessages(message, threadLimit);
            const auto mail = store->fetchCorrespondenceMessages(message, senderLimit);
            const auto both = store->fetchThreadAndCorrespondence(message, threadLimit, senderLimit);
            EXPECT_EQ(both.thread, thread) << label;
            EXPECT_EQ(both.correspondence, mail) << label;
            const auto bare = store->fetchThreadAndCorrespondence(message, threadLimit, senderLimit, false);
            EXPECT_EQ(bare.thread, withoutBodies(thread)) << label;
            EXPECT_EQ(bare.correspondence, withoutBodies(mail)) << label;
            EXPECT_EQ(store->fetchRelatedThreadMessages(message, threadLimit, false), withoutBodies(thread)) << label;
            EXPECT_EQ(store->fetchCorrespondenceMessages(message, senderLimit, false), withoutBodies(mail)) << label;
        }
    }
    // The lists themselves for the last reply: the thread has Trash and Junk but not the other
    // account, one row per copied message; "É" folds to "é" for neither query, so only the row from
    // "élise" is exchanged with "Élise".
    const auto forUpper = store->fetchThreadAndCorrespondence(upper, 50, 50, false);
    // Sorted because only the contents matter here; the order was compared in the loop above. The
    // sort goes by bytes, so "RE: plan" comes before "Re: Plan", and "plan" comes last.
    auto threadSubjects = subjects(forUpper.thread);
    std::sort(threadSubjects.begin(), threadSubjects.end());
    EXPECT_EQ(threadSubjects, (std::vector<std::string>{"Fwd: Plan", "Plan", "RE: plan", "Re: Plan", "Re: Plan", "plan"}));
    // Even the message from "Élise" itself is absent from its own list, because its sender is
    // stored with the capital letter that the comparison does not fold.
    EXPECT_EQ(subjects(forUpper.correspondence), (std::vector<std::string>{"Planning"}));
}

TEST_F(SearchTest, CorrespondenceRecentContactsAndSenderCounts) {
    auto toCarol = makeMessage(sent, 30, "To Carol", "<c1@x>", 900);
    toCarol.from = EmailAddress{.address = account.emailAddress}.normalized();
    toCarol.to = {EmailAddress{.name = "Carol", .address = "Carol@Example.com"}.normalized()};
    // This and the next message are copies with one Message-ID in archive and inbox. Different
    // subjects and dates show which of them a list has kept.
    auto carolArchive = makeMessage(archive, 31, "Quarterly report", "<q@x>", 300);
    carolArchive.from = EmailAddress{.address = "carol@example.com"}.normalized();
    auto carolInbox = makeMessage(inbox, 31, "Quarterly report copy", "<q@x>", 310);
    carolInbox.from = EmailAddress{.address = "CAROL@example.com"}.normalized();
    auto carolTrash = makeMessage(trash, 32, "trashed", std::nullopt, 320);
    carolTrash.from = EmailAddress{.address = "carol@example.com"}.normalized();
    store->upsertMessages({toCarol, carolArchive, carolInbox, carolTrash});

    // Two inbox messages come from Carol, dated 300 and 310. With a limit of 1 the newer one,
    // "Quarterly report copy", is taken.
    auto report = store->fetchMessages({.folderId = inbox.id, .searchQuery = "from:carol", .limit = 1})[0];
    auto mail = subjects(store->fetchCorrespondenceMessages(report, 50));
    // Mail in both directions, newest first, with the letter case of the address ignored. The
    // "Quarterly report" listed is the one from the set-up; the archive copy gives way to the
    // inbox copy, and the trashed message is left out.
    EXPECT_EQ(mail, (std::vector<std::string>{"To Carol", "Quarterly report copy", "Quarterly report"}));

    // A sender of spaces only must not match other mail, so the list has one entry.
    auto blank = makeMessage(inbox, 33, "blank sender");
    blank.from = EmailAddress{.address = "  "}.normalized();
    EXPECT_EQ(store->fetchCorrespondenceMessages(blank, 50).size(), 1u);

    // Spaces around the address and its letter case do not matter. Only mail from Carol counts, so
    // the message sent to her adds nothing.
    EXPECT_EQ(store->countMessages("  Carol@EXAMPLE.com "), 2); // outside trash; the archive copy once
    EXPECT_EQ(store->countMessages(""), 0);

    auto noreply = makeMessage(inbox, 34, "newsletter", std::nullopt, 50);
    // Sent from an address that takes no replies, with an entry on the Cc line that has no at
    // sign. Neither is somebody to write to, so both must be absent from the contacts.
    noreply.from = EmailAddress{.name = "News", .address = "News-No-Reply@example.com"}.normalized();
    noreply.cc = {EmailAddress{.address = "not an address"}.normalized()};
    store->upsertMessages({noreply});
    // A limit of zero gives an empty list and does not mean that there is no limit.
    EXPECT_TRUE(store->fetchRecentContacts(0).empty());
    auto contacts = store->fetchRecentContacts(100);
    std::vector<std::string> addresses;
    for (const auto& contact : contacts)
        addresses.push_back(contact.address);
    // Carol's address is stored in three spellings, yet she may appear only once. Which spelling
    // is kept is left open, hence the lowercasing.
    EXPECT_EQ(
        (std::count_if(addresses.begin(), addresses.end(),
                       [](const std::string& a) { return text::lowercased(a) == "carol@example.com"; })),
        1);
    EXPECT_EQ(std::find(addresses.begin(), addresses.end(), "News-No-Reply@example.com"), addresses.end());
    EXPECT_EQ(std::find(addresses.begin(), addresses.end(), "not an address"), addresses.end());
    // Bob is on the To line of every message (3 each) and ranks first.
    EXPECT_EQ(contacts[0].address, "bob@example.com");
    EXPECT_EQ(contacts[0].name, "Bob");
}

} // namespace
} // namespace tessary::testing
