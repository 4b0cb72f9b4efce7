// The search index, the per-message badge counts and the folder counters: searches through the index
// give the list that testing every row gives, and the kept counts the counts computed from every row,
// on a store of generated mail, through every kind of change, on a database that gains them, and on
// rows another program wrote.
#include "MailStoreTestSupport.h"

#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace tessary::testing {
namespace {

// Words of mixed case, CJK, accented and case-folding letters, wildcards and quotes.
const char* const vocabulary[] = {
    "Budget",  "budget",   "BUDGET",    "review",   "Review2027", "meeting",  "invoice", "50%off", "a_b",
    "notary",  "q\"uote",  "会议",      "预算报告", "項目進捗",   "季度",     "Café",    "CAFÉ",   "naïve",
    "Straße",  "KELVIN",   "\u212Aelvin", "\u017Fun", "ΣΊΣΥΦΟΣ",  "σίσυφος",  "📧mail",  "x",      "ab",
    "lunch",   "LUNCH",    "report",    "déjà-vu",  "ÆON",        "æon",      "Ünïcode", "unicode", "%",
};

// Draws come straight from the seeded engine, so a run with the same seed and build makes the same
// mail and queries again, and a failure can be replayed. One draw more or less changes all that
// follows it.
std::string pick(std::mt19937& random) {
    return vocabulary[random() % std::size(vocabulary)];
}

// Joins the words with single spaces and puts none in front, so phrase(random, 1) is exactly one
// vocabulary word and zero words give an empty string.
std::string phrase(std::mt19937& random, int words) {
    std::string out;
    for (int i = 0; i < words; ++i)
        out += (i ? " " : "") + pick(random);
    return out;
}

// A search token: part of a vocabulary word, its ASCII case changed at random, with wildcards.
std::string searchWord(std::mt19937& random) {
    std::string word = pick(random);
    // Two tokens in three start at the beginning of the word; the rest start at a random byte,
    // because a search also has to match inside words. No vocabulary word is empty, so the
    // remainder is defined.
    size_t start = random() % 3 == 0 ? random() % word.size() : 0;
    // Steps back over UTF-8 continuation bytes, which have the form 10xxxxxx, so that the token
    // starts on a whole character. In the six bytes of "会议" a start of 4 goes back to 3, the first
    // byte of "议".
    while (start > 0 && (static_cast<unsigned char>(word[start]) & 0xC0) == 0x80)
        --start;
    word = word.substr(start);
    // Only ASCII letters change case, by the 32 that separates the two ranges. The bytes of
    // multi-byte characters lie outside both ranges and stay as they are, so accented and Greek
    // letters keep their case and test the folding of the two search paths.
    for (auto& c : word) {
        if (random() % 3 == 0 && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        else if (random() % 3 == 0 && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    // One token in six gets a LIKE wildcard at its middle byte, such as "bud%get" or "bud_get"
    // from "budget". Words of one or two bytes get none here, though "%", "50%off" and "a_b" bring
    // their own.
    if (random() % 6 == 0 && word.size() > 2)
        word.insert(word.size() / 2, random() % 2 ? "%" : "_");
    return word;
}

// Builds one to three tokens, each an operator or a word with or without a field prefix. The
// result can be contradictory or match nothing; that is fine, as it is only compared with the scan
// of the same query.
std::string searchQuery(std::mt19937& random) {
    // The three empty entries make three words in seven free words. The prefixes come in several
    // letter cases because the search language ignores their case.
    static const char* const prefixes[] = {"", "", "", "from:", "FROM:", "subject:", "Subject:"};
    // The bare "from:" and "subject:" have no value after them, and the search has to treat them
    // as ordinary words instead of as conditions on a field.
    static const char* const operators[] = {"has:attachment", "IS:UNREAD", "is:starred", "from:", "subject:"};
    std::string query;
    int tokens = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < tokens; ++i) {
        // One separator in five is the ideographic space U+3000, which must split tokens just as
        // the ASCII space does.
        if (i)
            query += random() % 5 == 0 ? "\u3000" : " ";
        if (random() % 8 == 0)
            query += operators[random() % std::size(operators)];
        else
            query += prefixes[random() % std::size(prefixes)] + searchWord(random);
    }
    return query;
}

// Keeps the order of the list, so that comparing two results also compares how they are sorted,
// not only which messages they hold.
std::vector<std::string> ids(const std::vector<MailMessage>& messages) {
    std::vector<std::string> out;
    for (const auto& message : messages)
        out.push_back(message.id);
    return out;
}

// Fixture that sets the store's kept structures against a slow but plain computation of the same
// answer: a scan of the rows, a count in SQL, or SQLite's own index check. It adds a custom
// folder, a starred folder and a second account, so that copies, roles and account limits all come
// into play.
class SearchIndexTest : public StoreTest {
protected:
    void SetUp() override {
        // The base set-up has to come first: the account and the store used below come from it.
        StoreTest::SetUp();
        projects = makeFolder(account, "Projects", FolderRole::custom);
        starred = makeFolder(account, "Starred", FolderRole::flagged);
        other = makeAccount(2);
        store->upsertAccount(other);
        otherInbox = makeFolder(other, "INBOX", FolderRole::inbox);
        store->upsertFolders({projects, starred, otherInbox});
    }

    // Messages with texts from the vocabulary in every searched column, dates that often tie, and
    // copies of one Message-ID in several folders.
    std::vector<MailMessage> generated(std::mt19937& random, int count, std::uint32_t firstUID) {
        // Message ids follow from folder and UID, and the folder is drawn anew on each call. A
        // second call over the same UIDs therefore repeats an id only where the same folder comes
        // up again; elsewhere it makes a new message.
        const MailFolder* folders[] = {&inbox,    &inbox,   &archive, &archive,   &sent,
                                       &trash,    &projects, &projects, &starred, &otherInbox};
        // A folder listed twice is drawn twice as often: inbox, archive and projects get two
        // messages in ten each, the others one in ten.
        std::vector<MailMessage> messages;
        for (int i = 0; i < count; ++i) {
            const MailFolder& folder = *folders[random() % std::size(folders)];
            std::uint32_t uid = firstUID + static_cast<std::uint32_t>(i);
            // Draws from about a third as many Message-IDs as there are messages, so most have
            // copies: 400 messages share 400 / 3 + 1 = 134 ids. The added one keeps the divisor
            // above zero for a count of 1 or 2, where each drawn id is "<m0@x>".
            std::optional<std::string> messageId = "<m" + std::to_string(random() % (count / 3 + 1)) + "@x>";
            // One message in ten has no Message-ID, either null or an empty string. Both must
            // count as having none; otherwise all messages with an empty one would pass for copies
            // of each other.
            if (random() % 10 == 0)
                messageId = random() % 2 ? std::nullopt : std::optional<std::string>("");
            // Only 40 different dates exist, so 400 messages put about ten on each. Index and scan
            // agree on the order only if both break ties in the same way.
            auto message = makeMessage(folder, uid, phrase(random, 1 + static_cast<int>(random() % 3)), messageId,
                                       1'700'000'000.0 + static_cast<double>(random() % 40));
            message.from = EmailAddress{.name = random() % 4 ? std::optional(phrase(random, 1)) : std::nullopt,
                                        .address = pick(random) + "@example.com"}
                               .normalized();
            message.snippet = random() % 3 ? phrase(random, 2) : "";
            // Two messages in three have no body, as when only headers have been fetched, so the
            // index also has to deal with missing texts.
            if (random() % 3 == 0) {
                message.textBody = phrase(random, 4);
                message.isBodyLoaded = true;
            }
            message.isRead = random() % 2;
            message.isStarred = random() % 5 == 0;
            message.hasAttachments = random() % 4 == 0;
            messages.push_back(std::move(message));
        }
        return messages;
    }

    // Every search in every scope lists the same messages, in the same order, as the scan.
    void expectSearchesAgree(std::mt19937& random, int searches) {
        // Each round draws a new query and a new scope. The scan serves as the reference, so no
        // expected list needs to be written down.
        for (int i = 0; i < searches; ++i) {
            // A limit of 4 cuts most lists, often between messages of equal date, and shows
            // whether both paths cut at the same row. The 500 is above the first 400 messages and
            // lets long lists through.
            MailStore::MessageQuery query{.searchQuery = searchQuery(random),
                                          .limit = random() % 3 == 0 ? 4 : 500};
            // Six equal cases: a folder, a role, an account, unread only, starred only and, by
            // default, no scope at all. Each scope is set alone, never together with another.
            switch (random() % 6) {
            case 0: query.folderId = inbox.id; break;
            case 1: query.folderRole = FolderRole::archive; break;
            case 2: query.accountId = account.id; break;
            case 3: query.unreadOnly = true; break;
            case 4: query.starredOnly = true; break;
            default: break;
            }
            SCOPED_TRACE("search \"" + query.searchQuery + "\"");
            // A failed ASSERT leaves this helper at the first query that disagrees, but not the
            // calling test, which goes on to its next check.
            ASSERT_EQ(ids(store->fetchMessages(query)), ids(store->fetchMessagesByScan(query)));
        }
    }

    void expectCountsAgree() {
        // The kept numbers come from the key tables that triggers maintain, the others from the
        // rows themselves. Each field is compared on its own, so that a failure says which count
        // went wrong.
        auto kept = store->unreadCounts();
        auto scanned = store->unreadCountsByScan();
        EXPECT_EQ(kept.inbox, scanned.inbox);
        EXPECT_EQ(kept.totalUnread, scanned.totalUnread);
        EXPECT_EQ(kept.starred, scanned.starred);
    }

    // Every folder's stored counters against a count of its rows.
    void expectFolderCountsAgree() {
        // Selects the folders whose counters are wrong. With none, group_concat gives NULL, which
        // reads back as an empty string; otherwise the failure message lists the ids of the
        // folders concerned.
        EXPECT_EQ(querySqlite3(path, "SELECT group_concat(id, ' ') FROM folders f WHERE"
                                     " unread_count != (SELECT COUNT(*) FROM messages m WHERE m.folder_id = f.id"
                                     " AND m.is_read = 0)"
                                     " OR total_count != (SELECT COUNT(*) FROM messages m WHERE m.folder_id = f.id);"),
                  "");
    }

    void expectIndexMatchesItsRows() {
        // Once the indexer has caught up, SQLite's own check compares the index with the texts of
        // every row.
        store->indexQueuedFullText();
        // The integrity check reports a difference as an SQL error and not as a row, so a good
        // index adds nothing to the output. The "0" is the length of the queue: no row may still
        // be waiting for the index.
        EXPECT_EQ(querySqlite3(path, "INSERT INTO messages_search(messages_search, rank) VALUES('integrity-check', 1);"
                                     " SELECT COUNT(*) FROM messages_search_pending;"),
                  "0");
    }

    // Not constant, because the step that renames the folder puts the returned folder back here.
    MailFolder projects;
    MailFolder starred;
    MailAccount other;
    MailFolder otherInbox;
};

// The steps run one after another on the same store, each on what the earlier ones left behind.
// This also finds faults that need two kinds of change, but it means that a new or moved step
// alters the data and the random draws of those after it.
TEST_F(SearchIndexTest, SearchesAndCountsAgreeWithTheScanThroughEveryKindOfChange) {
    std::mt19937 random(2027);
    auto messages = generated(random, 400, 1);
    // The vector stays in use after this write: the steps below pick their messages from it by
    // position.
    store->upsertMessages(messages);
    // Searches that find something, so that agreement is not only two empty lists.
    EXPECT_FALSE(store->fetchMessages({.searchQuery = "budget"}).empty());
    // A Chinese word of four characters is long enough for an index of trigrams, which can look up
    // nothing shorter than three characters.
    EXPECT_FALSE(store->fetchMessages({.searchQuery = "预算报告"}).empty());
    // Draining the queue before the searches makes them read the index itself; with rows still
    // waiting, they would be answered partly from the queue.
    expectIndexMatchesItsRows();
    expectSearchesAgree(random, 300);
    expectCountsAgree();
    expectFolderCountsAgree();
    // Counts above zero make the comparisons mean something: two counters that both stayed at zero
    // would agree as well.
    EXPECT_GT(store->unreadCounts().totalUnread, 0);
    EXPECT_GT(store->unreadCounts().starred, 0);
    EXPECT_GT(storedFolder(inbox.id).unreadCount, 0);

    // One change to the store. The function runs when the loop reaches it, not when the array is
    // built, so its random draws and the folders it captures by reference have the state of that
    // moment.
    struct Step {
        const char* change;
        std::function<void()> apply;
    };
    const Step steps[] = {
        {"headers stored again with new texts",
         [&] {
             // Generates 400 and keeps 150, because the count sets the range of Message-IDs. A
             // call for 150 would draw from 51 ids, this one draws from the same 134 as the first
             // batch, so the new texts are spread over the same groups of copies.
             auto again = generated(random, 400, 1);
             again.resize(150);
             store->upsertMessages(again);
         }},
        {"one message stored on its own", [&] { store->upsertMessage(generated(random, 1, 900).front()); }},
        {"a local copy replaced by the server's",
         [&] {
             // The local row has UID 0 and an id of its own. The server's row has another id but
             // the same Message-ID, so the old id must be passed along for the local row to go; if
             // it stayed, the sent folder's total would be one too high.
             auto local = makeMessage(sent, 0, "Sent locally", "<local@x>");
             local.id = sent.id + "::sent-local";
             store->upsertMessage(local);
             store->upsertMessageReplacing(makeMessage(sent, 950, "Sent", "<local@x>"), local.id);
         }},
        {"folders stored again with the server's counts",
         [&] {
             // The counts given here do not fit the rows on purpose. The check after the step
             // demands that the stored counters still equal the row counts, so values passed in
             // with a folder must not replace them.
             auto listed = inbox;
             listed.unreadCount = 999;
             listed.totalCount = 5;
             store->upsertFolders({listed, archive});
         }},
        {"a downloaded body",
         [&] {
             // From here to the deletes the steps use different positions of the vector, so none
             // of them acts on a message that another has just moved or deleted.
             const auto& m = messages[3];
             store->updateMessageBody(m.id, "Café meeting", m.from, m.to, m.cc, "", std::string("預算 naïve"),
                                      std::nullopt, false, {}, std::nullopt);
         }},
        {"private notes set and cleared",
         [&] {
             store->setMessageNote(messages[5].id, std::string("notary CAFÉ"));
             store->setMessageNote(messages[6].id, std::nullopt);
         }},
        {"read and starred flags of messages and their copies",
         [&] {
             store->batchSetMessagesRead({messages[7].id, messages[8].id}, true);
             store->setMessageRead(messages[15].id, false);
             store->setMessageStarred(messages[9].id, true);
             store->batchSetMessagesStarred({messages[16].id, messages[17].id}, false);
             // A hundred single writes with a random value. Many set the flag a message already
             // has, which must leave the counters where they are.
             for (int i = 20; i < 120; ++i)
                 store->setMessageRead(messages[i].id, random() % 2);
         }},
        {"moves",
         [&] {
             store->moveMessages({messages[10].id, messages[11].id}, projects);
             store->moveMessages({messages[18].id, messages[19].id}, archive);
         }},
        {"deletes",
         [&] {
             store->deleteMessage(messages[12].id);
             store->batchDeleteMessages({messages[13].id, messages[14].id});
         }},
        {"a renamed folder", [&] { projects = store->renameFolder(projects, "Work", "Work"); }},
        {"server flags and removals",
         [&] { store->reconcileRemoteFolderFlags(inbox.id, {{20, {.isRead = true}}}, 1, 60, 1); }},
        {"a new UIDVALIDITY", [&] { store->resetFolderForUIDValidityChange(archive.id, 77); }},
        {"compaction", [&] { store->vacuumAndCompact(); }},
        {"an emptied folder", [&] { store->emptyFolder(trash.id); }},
        {"a deleted account", [&] { store->deleteAccount(other.id); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        // The index check comes first because it also drains the queue, so the searches after it
        // test what this step left in the index.
        expectIndexMatchesItsRows();
        expectSearchesAgree(random, 120);
        expectCountsAgree();
        expectFolderCountsAgree();
    }
}

// A word in every message, so that the index leaves more candidates than are worth reading: the
// list is then read newest first, from the start or on from the newest rows already read.
TEST_F(SearchIndexTest, CommonSearchesAgreeWithTheScanHoweverTheListIsRead) {
    // Every message gets its own Message-ID, so no row is hidden as a copy and the number of
    // matches is known: "budget" is in all 1300.
    std::mt19937 random(5);
    std::vector<MailMessage> messages;
    for (std::uint32_t uid = 1; uid <= 1300; ++uid) {
        // The archive holds the oldest mail, the inbox the newest; dates repeat.
        const MailFolder& folder = uid <= 1100 ? archive : inbox;
        // The integer division gives three neighbouring UIDs one date: 3, 4 and 5 all get the
        // offset 1. Pages can thus end in the middle of a tie.
        auto message = makeMessage(folder, uid, "Budget " + phrase(random, 2), "<b" + std::to_string(uid) + "@x>",
                                   1'700'000'000.0 + static_cast<double>(uid / 3));
        message.isRead = random() % 3 != 0;
        messages.push_back(std::move(message));
    }
    store->upsertMessages(messages);
    struct Case {
        const char* reading;
        MailStore::MessageQuery query;
    };
    // The limits are chosen against 1300 messages, 1100 of them in the archive. The newest 200 are
    // all in the inbox, so a search in the archive finds nothing among the newest rows and has to
    // read on. Limits of 2000 and 1500 exceed what there is to find, and -1 means no limit. "udge"
    // matches only inside a word.
    const Case cases[] = {
        {"the page filled among the newest rows", {.searchQuery = "budget", .limit = 50}},
        {"a tenth of the page among them, the rest read on", {.searchQuery = "budget lunch", .limit = 60}},
        {"none among them, the rest read on", {.folderRole = FolderRole::archive, .searchQuery = "budget", .limit = 40}},
        {"a folder's unread mail", {.folderId = archive.id, .unreadOnly = true, .searchQuery = "BUDGET", .limit = 30}},
        {"a page longer than the store", {.searchQuery = "budget", .limit = 2000}},
        {"a page longer than the store, in a scope", {.folderRole = FolderRole::archive, .searchQuery = "udge", .limit = 1500}},
        {"a rarer word", {.searchQuery = "budget 预算报告", .limit = 50}},
        {"no limit", {.searchQuery = "budget naïve", .limit = -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        auto found = store->fetchMessages(c.query);
        // An empty list on both sides would pass the comparison below without showing anything
        // about the way the list was read.
        EXPECT_FALSE(found.empty());
        EXPECT_EQ(ids(found), ids(store->fetchMessagesByScan(c.query)));
    }
}

TEST_F(SearchIndexTest, ADatabaseWithoutTheIndexAndCountsGainsThem) {
    std::mt19937 random(7);
    store->upsertMessages(generated(random, 200, 1));
    // Closes the store before its schema is changed from outside; the one opened later has to find
    // out for itself what is absent.
    store.reset();
    // Takes away the triggers, the index, its queue and the key tables but leaves the mail, so the
    // database looks like one that never had them.
    runSqlite3(path, "DROP TRIGGER messages_search_insert; DROP TRIGGER messages_search_update;"
                     " DROP TRIGGER messages_search_delete; DROP TABLE messages_search;"
                     " DROP TABLE messages_search_pending; DROP TRIGGER message_counts_insert;"
                     " DROP TRIGGER message_counts_insert_alone;"
                     " DROP TRIGGER message_counts_update; DROP TRIGGER message_counts_delete;"
                     " DROP TABLE message_unread_inbox; DROP TABLE message_unread_keys;"
                     " DROP TABLE message_starred_keys;");
    // Guards the test itself. The patterns also cover the shadow tables that SQLite keeps for a
    // full-text index, so an object the list above left out stops the test here instead of quietly
    // surviving into the upgrade.
    ASSERT_EQ(querySqlite3(path, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'messages_search%' OR"
                                 " name LIKE 'message_%_keys' OR name LIKE 'message_unread%'"
                                 " OR name LIKE 'message_counts%';"),
              "0");

    // Opening the store has to create everything again and put each existing row in the queue,
    // hence the 200 below. Indexing them is left for later, so opening does not wait for it.
    store = std::make_unique<MailStore>(path);
    // Until the store's next write the rows wait in the queue, and searches still find them.
    EXPECT_EQ(querySqlite3(path, "SELECT COUNT(*) FROM messages_search_pending;"), "200");
    expectSearchesAgree(random, 100);
    expectCountsAgree();
    // The first write after the upgrade. Its UIDs start at 500, clear of the first 200, so these
    // are new rows, and the index check then covers old and new mail together.
    store->upsertMessages(generated(random, 10, 500));
    expectIndexMatchesItsRows();
    expectSearchesAgree(random, 100);
}

TEST_F(SearchIndexTest, ADatabaseWithTheEarlierTriggersGainsTheFolderCountersAndTheNewInsertTriggers) {
    std::mt19937 random(11);
    // Kept in a variable because the writes after the upgrade need ids of mail stored before it.
    auto messages = generated(random, 200, 1);
    store->upsertMessages(messages);
    store.reset();
    // The folder counters were recounted by the store, and one insert trigger recounted every key.
    runSqlite3(path, "DROP TRIGGER folder_counts_insert; DROP TRIGGER folder_counts_update;"
                     " DROP TRIGGER folder_counts_delete; DROP TRIGGER message_counts_insert_alone;");

    store = std::make_unique<MailStore>(path);
    // Three triggers for the folder counters on insert, update and delete, and two on insert for
    // the message counts, one of them for mail without copies, make five.
    EXPECT_EQ(querySqlite3(path, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND"
                                 " (name LIKE 'folder_counts_%' OR name LIKE 'message_counts_insert%');"),
              "5");
    // These four writes insert, change a flag, change the folder and delete, so each kind of
    // trigger fires on the upgraded database. The 150 new messages draw from "<m0@x>" to
    // "<m50@x>", ids the first 200 drew from too, so many are copies of older mail.
    store->upsertMessages(generated(random, 150, 500));
    store->batchSetMessagesRead({messages[1].id, messages[2].id}, false);
    store->moveMessages({messages[3].id, messages[4].id}, projects);
    store->batchDeleteMessages({messages[5].id, messages[6].id});
    expectCountsAgree();
    expectFolderCountsAgree();
}

// New mail without copies counts from its own row, in every role, read or not, starred or not, with
// and without a Message-ID, whether it arrives in a batch or alone, and beside copies of other mail.
// A database whose trigger for such rows read each row back gets the current one.
TEST_F(SearchIndexTest, NewMessagesWithoutCopiesCountAsTheirRowsSayOnNewAndEarlierDatabases) {
    const MailFolder* folders[] = {&inbox, &archive, &sent, &trash, &projects, &starred, &otherInbox};
    const std::optional<std::string> messageIds[] = {std::nullopt, std::string(), std::string("<own>")};
    // Makes one message for each combination of 7 folders, 4 flag states and 3 kinds of
    // Message-ID, 84 in all, with UIDs counting up from the given one.
    const auto alone = [&](std::uint32_t firstUID) {
        std::vector<MailMessage> messages;
        std::uint32_t uid = firstUID;
        for (const MailFolder* folder : folders)
            for (int flags = 0; flags < 4; ++flags)
                for (const auto& messageId : messageIds) {
                    auto message = makeMessage(*folder, uid, "alone", messageId);
                    // The UID turns the marker into an id of its own, such as "<own101@x>". Left
                    // as it is, it would make these messages copies of each other, and the trigger
                    // for mail without copies would not apply to them.
                    if (message.messageIdHeader == "<own>")
                        message.messageIdHeader = "<own" + std::to_string(uid) + "@x>";
                    // Bit 0 is read and bit 1 is starred: flags 2 gives an unread starred message,
                    // flags 3 a read starred one.
                    message.isRead = flags & 1;
                    message.isStarred = flags & 2;
                    messages.push_back(std::move(message));
                    ++uid;
                }
        return messages;
    };
    const auto insertAloneBody = [&] {
        return querySqlite3(path,
                            "SELECT sql FROM sqlite_master WHERE name = 'message_counts_insert_alone';");
    };
    std::mt19937 random(17);
    struct Case {
        const char* database;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"a new database", [] {}},
        {"one whose trigger read the row back",
         [&] {
             store.reset();
             // Same name and condition as the current trigger, but the body looks the row up in
             // messages again. The key is account and Message-ID, or the row's id if it has none,
             // so copies share a key and are counted once. Unread keys leave out trash, junk, sent
             // and drafts; starred keys leave out only trash and junk.
             runSqlite3(path,
                        "DROP TRIGGER message_counts_insert_alone;"
                        " CREATE TRIGGER message_counts_insert_alone AFTER INSERT ON messages WHEN"
                        " (COALESCE(new.message_id_header, '') = '' OR NOT EXISTS (SELECT 1 FROM messages m"
                        " WHERE m.account_id = new.account_id AND m.message_id_header = new.message_id_header"
                        " AND m.rowid != new.rowid)) BEGIN"
                        " INSERT OR IGNORE INTO message_unread_inbox (message_rowid) SELECT new.rowid"
                        " WHERE new.is_read = 0 AND new.folder_role = 'inbox';"
                        " INSERT OR IGNORE INTO message_unread_keys (key) SELECT CASE WHEN"
                        " COALESCE(new.message_id_header, '') != '' THEN new.account_id || '::' ||"
                        " new.message_id_header ELSE new.id END WHERE EXISTS (SELECT 1 FROM messages m"
                        " WHERE m.rowid = new.rowid AND m.is_read = 0 AND m.folder_role NOT IN"
                        " ('trash', 'junk', 'sent', 'drafts'));"
                        " INSERT OR IGNORE INTO message_starred_keys (key) SELECT CASE WHEN"
                        " COALESCE(new.message_id_header, '') != '' THEN new.account_id || '::' ||"
                        " new.message_id_header ELSE new.id END WHERE EXISTS (SELECT 1 FROM messages m"
                        " WHERE m.rowid = new.rowid AND m.is_starred = 1 AND m.folder_role NOT IN"
                        " ('trash', 'junk')); END;");
             // A trigger of the right name is already there, so creating it only where it is
             // absent would keep the earlier body. The store has to notice the difference and
             // replace it.
             store = std::make_unique<MailStore>(path);
         }},
    };
    // Runs on through both cases, which share one store, so that the second case stores new
    // messages and does not overwrite those of the first.
    std::uint32_t uid = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        c.prepare();
        // The text searched for occurs only in the body of the earlier trigger. The condition has
        // "m.rowid != new.rowid", which does not match it.
        EXPECT_EQ(insertAloneBody().find("m.rowid = new.rowid"), std::string::npos);
        // Mail with copies first, so that the new rows are stored beside other keys' rows.
        store->upsertMessages(generated(random, 60, uid));
        // Steps past the 60 UIDs just used. In the first case the batch gets 101 to 184 and the
        // single messages 185 to 268.
        uid += 100;
        auto batch = alone(uid);
        uid += static_cast<std::uint32_t>(batch.size());
        store->upsertMessages(batch);
        expectCountsAgree();
        expectFolderCountsAgree();
        // The list is made once, before the loop starts, so raising uid inside does not affect it.
        // Afterwards uid is the next free one, as the next case needs.
        for (auto message : alone(uid)) {
            store->upsertMessage(message);
            ++uid;
        }
        expectCountsAgree();
        expectFolderCountsAgree();
        EXPECT_GT(store->unreadCounts().inbox, 0);
        EXPECT_GT(store->unreadCounts().starred, 0);
    }
}

TEST_F(SearchIndexTest, BothFullTextIndexesMergeWideOnNewAndOlderDatabasesAndStayRight) {
    // Reads both widths in one string. If either row is absent, the whole expression is NULL and
    // reads back as empty.
    const std::string widths = "SELECT (SELECT v FROM messages_fts_config WHERE k = 'automerge') || ' ' ||"
                               " (SELECT v FROM messages_search_config WHERE k = 'automerge');";
    // 16 belongs to messages_fts and 8 to messages_search. A larger value lets more index segments
    // gather before FTS5 starts to merge them.
    EXPECT_EQ(querySqlite3(path, widths), "16 8");
    std::mt19937 random(13);
    auto first = generated(random, 30, 1);
    store->upsertMessages(first);
    store.reset();
    // A database made before: FTS5's default width, which stores no row.
    runSqlite3(path, "DELETE FROM messages_fts_config WHERE k = 'automerge';"
                     " DELETE FROM messages_search_config WHERE k = 'automerge';");
    ASSERT_EQ(querySqlite3(path, widths), "");
    // Opening must set the widths on an existing database too, not only where it creates the
    // indexes.
    store = std::make_unique<MailStore>(path);
    EXPECT_EQ(querySqlite3(path, widths), "16 8");

    // Enough small batches, rewrites and deletes for both indexes to merge many segments.
    std::uint32_t uid = 100;
    // Each round adds four new messages and rewrites one of the first 30; every seventh round also
    // deletes the rewritten one. The position wraps, so message 7, deleted in round 7, is stored
    // again in round 37: both indexes also see a row return after its removal.
    for (int batch = 0; batch < 60; ++batch) {
        store->upsertMessages(generated(random, 4, uid));
        uid += 4;
        auto again = first[static_cast<size_t>(batch) % first.size()];
        again.subject = phrase(random, 2);
        store->upsertMessages({again});
        if (batch % 7 == 0)
            store->batchDeleteMessages({first[static_cast<size_t>(batch) % first.size()].id});
    }
    store->indexQueuedFullText();
    // After the check of messages_fts, the difference shows whether it lists as many rows as there
    // are messages.
    EXPECT_EQ(querySqlite3(path, "INSERT INTO messages_fts(messages_fts, rank) VALUES('integrity-check', 1);"
                                 " SELECT (SELECT COUNT(*) FROM messages_fts) - (SELECT COUNT(*) FROM messages);"),
              "0");
    expectIndexMatchesItsRows();
    expectSearchesAgree(random, 100);
}

// No write adds its messages to the search index itself: they wait in its queue, searches read them
// there, and the store's indexer adds them once writes pause. The messages are older than the
// newest hundred, so that a search finds them through the index and its queue only.
TEST_F(SearchIndexTest, WritesLeaveTheirMessagesQueuedAndSearchesFindThemUntilTheIndexerAddsThem) {
    std::mt19937 random(31);
    store->upsertMessages(generated(random, 150, 1));
    // Generated dates start at 1'700'000'000, so a message with this date sorts behind all 150 of
    // them.
    const double old = 1'600'000'000;
    MailMessage edited = makeMessage(archive, 900, "plain", std::nullopt, old);
    store->upsertMessages({edited});
    // Empties the queue before the cases start, so that the single row each of them expects there
    // can only be its own.
    store->indexQueuedFullText();
    struct Case {
        const char* write;
        const char* word;
        std::string id;
        std::function<void()> run;
    };
    // Each word is new to the store and enters by another way of writing: a batch, a single
    // message, a body, a note. The last two change the same stored message, in columns that it had
    // left empty.
    const std::vector<Case> cases = {
        {"a batch", "zebra", MailMessage::identifier(inbox.id, 901),
         [&] { store->upsertMessages({makeMessage(inbox, 901, "zebra crossing", std::nullopt, old)}); }},
        {"one message", "okapi", MailMessage::identifier(inbox.id, 902),
         [&] { store->upsertMessage(makeMessage(inbox, 902, "okapi sighting", std::nullopt, old)); }},
        {"a downloaded body", "narwhal", edited.id,
         [&] {
             store->updateMessageBody(edited.id, edited.subject, edited.from, edited.to, {}, "", "narwhal tusks",
                                      std::nullopt, false, {}, std::nullopt);
         }},
        {"a private note", "quokka", edited.id, [&] { store->setMessageNote(edited.id, "quokka smiles"); }},
    };
    // The rows the index holds under the word's first trigram (no other text has it).
    const auto indexed = [&](const char* word) {
        // The inner double quotes make the three letters an FTS5 phrase, as in "zeb" for "zebra".
        // Three characters are the least a trigram index can match. This asks the index alone,
        // without the store and its queue.
        return querySqlite3(path, "SELECT COUNT(*) FROM messages_search WHERE messages_search MATCH '\"" +
                                      std::string(word).substr(0, 3) + "\"';");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        const MailStore::MessageQuery query{.searchQuery = c.word, .limit = 50};
        // The store's lock keeps its indexer out meanwhile.
        store->runExclusive([&] {
            // The write, the checks and the search all happen while the lock is held, so the
            // store's own methods have to work for the thread that holds it.
            c.run();
            EXPECT_EQ(querySqlite3(path, "SELECT COUNT(*) FROM messages_search_pending;"), "1");
            // Nothing in the index and one row in the queue: when the search on the next line
            // finds the message, it must have read the queue.
            EXPECT_EQ(indexed(c.word), "0");
            EXPECT_EQ(ids(store->fetchMessages(query)), std::vector<std::string>{c.id});
        });
        // Declared outside the loop so that its last value can be checked afterwards, also when
        // the tries have run out.
        std::string waiting;
        // Asks every 25 milliseconds, at most 400 times, so it gives the indexer about ten seconds
        // and goes on as soon as the queue is empty. Nothing here calls the indexer: it has to
        // start by itself.
        for (int tries = 0;
             tries < 400 && (waiting = querySqlite3(path, "SELECT COUNT(*) FROM messages_search_pending;")) != "0";
             ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        EXPECT_EQ(waiting, "0");
        EXPECT_EQ(indexed(c.word), "1");
        EXPECT_EQ(ids(store->fetchMessages(query)), std::vector<std::string>{c.id});
    }
    expectIndexMatchesItsRows();
}

// A message stored again with other texts while it waits for the search index: in the same batch,
// in a later one, and on a database whose update trigger an earlier version made.
TEST_F(SearchIndexTest, AQueuedMessageStoredAgainWithOtherTextsIsStoredAndFoundByThem) {
    // This trigger takes the old texts out of the index only if the row is not queued, because a
    // queued row has none in it, and FTS5 must be given exactly the texts it once indexed. In
    // SQLite the conflict clause of the outer statement overrides the one inside a trigger, so the
    // OR IGNORE in the last line depends on the statement that fires it.
    const std::string earlierTrigger =
        "DROP TRIGGER messages_search_update;"
        " CREATE TRIGGER messages_search_update AFTER UPDATE OF subject, from_name, from_address, snippet,"
        " text_body, private_note ON messages WHEN old.subject IS NOT new.subject OR old.from_name IS NOT new.from_name"
        " OR old.from_address IS NOT new.from_address OR old.snippet IS NOT new.snippet"
        " OR old.text_body IS NOT new.text_body OR old.private_note IS NOT new.private_note BEGIN"
        " INSERT INTO messages_search (messages_search, rowid, subject, from_name, from_address, snippet, text_body,"
        " private_note) SELECT 'delete', old.rowid, old.subject, old.from_name, old.from_address, old.snippet,"
        " old.text_body, old.private_note WHERE NOT EXISTS (SELECT 1 FROM messages_search_pending"
        " WHERE message_rowid = old.rowid);"
        " INSERT OR IGNORE INTO messages_search_pending (message_rowid) VALUES (new.rowid); END;";
    store.reset();
    runSqlite3(path, earlierTrigger);
    store = std::make_unique<MailStore>(path);
    // instr gives 0 when the text does not occur, so this shows that opening the store replaced
    // the earlier trigger with one that does without OR IGNORE.
    EXPECT_EQ(querySqlite3(path, "SELECT instr(sql, 'OR IGNORE') FROM sqlite_master WHERE name = 'messages_search_update';"),
              "0");

    MailMessage first = makeMessage(inbox, 1, "first draft");
    // A copy with the same id, so storing it updates the row of the first and does not add a
    // second one.
    MailMessage renamed = first;
    renamed.subject = "second thoughts";
    // Subject and snippet both change, so that no word of the first version is left for the search
    // for "draft" to find.
    renamed.snippet = "snippet of second thoughts";
    // Holding the lock keeps the indexer from taking the row between the two writes; the second
    // one must meet a row that is still queued.
    store->runExclusive([&] {
        store->upsertMessages({first, renamed});
        EXPECT_EQ(ids(store->fetchMessages({.searchQuery = "thoughts"})), std::vector<std::string>{first.id});
        renamed.subject = "third time";
        store->upsertMessages({renamed});
        // The message was stored three times but waits once: the queue holds a row, not a change,
        // and the indexer reads whatever texts the row has by then.
        EXPECT_EQ(querySqlite3(path, "SELECT COUNT(*) FROM messages_search_pending;"), "1");
    });
    EXPECT_EQ(ids(store->fetchMessages({.searchQuery = "third"})), std::vector<std::string>{first.id});
    EXPECT_TRUE(store->fetchMessages({.searchQuery = "draft"}).empty());
    expectIndexMatchesItsRows();
    // The same search as before the index check, which has drained the queue: the answer now comes
    // from the index and must not differ.
    EXPECT_EQ(ids(store->fetchMessages({.searchQuery = "third"})), std::vector<std::string>{first.id});
}

TEST_F(SearchIndexTest, RowsAnotherProgramWroteAreFoundBeforeTheStoreIndexesThem) {
    auto first = makeMessage(inbox, 1, "Budget review", "<a@x>");
    // Without a snippet the subject decides what these searches find, so changing it is enough to
    // make "review" disappear.
    first.snippet = "";
    store->upsertMessages({first});
    // The new row takes its account and folder from the only message there is, with a date one
    // second later. The triggers belong to the database and not to the store, so they fire for
    // these statements as well and keep queue and counters right.
    runSqlite3(path, "INSERT INTO messages (id, account_id, folder_id, folder_role, uid, subject, from_address,"
                     " to_json, cc_json, date, snippet) SELECT '" +
                         inbox.id + "::2', account_id, folder_id, folder_role, 2, 'Quarterly budget', 'x@y',"
                                    " '[]', '[]', date + 1, '' FROM messages;"
                                    " UPDATE messages SET subject = 'Budget draft' WHERE uid = 1;");
    auto found = store->fetchMessages({.searchQuery = "budget"});
    std::vector<std::string> subjects;
    for (const auto& message : found)
        subjects.push_back(message.subject);
    // Newest first: the inserted row is one second younger and leads. The other is found under its
    // new subject.
    EXPECT_EQ(subjects, (std::vector<std::string>{"Quarterly budget", "Budget draft"}));
    EXPECT_TRUE(store->fetchMessages({.searchQuery = "review"}).empty());
    expectCountsAgree();
    expectFolderCountsAgree();
    // An ordinary write by the store follows, and the index must then hold the rows written from
    // outside as well as its own.
    store->upsertMessages({makeMessage(inbox, 3, "Lunch", "<c@x>")});
    expectIndexMatchesItsRows();
}

} // namespace
} // namespace tessary::testing
