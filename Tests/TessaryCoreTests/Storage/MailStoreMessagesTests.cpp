// Storing messages: merge rules of the upsert, absorbing a local copy when the server's copy
// arrives, all-or-nothing batches, downloaded bodies and reconciliation with the server's flags.
#include "MailStoreTestSupport.h"
#include "Platform/Json.h"

#include <chrono>
#include <thread>

namespace tessary::testing {
namespace {

std::string ftsRowCount(const std::filesystem::path& path, const std::string& messageId) {
    return querySqlite3(path, "SELECT count(*) FROM messages_fts WHERE message_id = '" + messageId + "';");
}

TEST_F(StoreTest, ServerCopyAbsorbsTheLocalSentCopy) {
    auto local = makeMessage(sent, 0, "Report", "<report@x>");
    local.id = sent.id + "::sent-" + fixedUuid(99).string();
    local.colorLabel = MailLabelColor::green;
    local.privateNote = "remember";
    local.readReceiptSent = true;
    local.isStarred = true;
    store->upsertMessage(local);

    auto server = makeMessage(sent, 812, "Report", "<report@x>");
    server.isRead = true;
    store->upsertMessages({server});

    auto messages = store->fetchMessages({.folderId = sent.id, .limit = 10});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, server.id);
    EXPECT_EQ(messages[0].colorLabel, MailLabelColor::green);
    EXPECT_EQ(messages[0].privateNote, "remember");
    EXPECT_TRUE(messages[0].readReceiptSent);
    EXPECT_TRUE(messages[0].isRead);
    EXPECT_FALSE(messages[0].isStarred); // the local copy's flags are dropped
    EXPECT_EQ(ftsRowCount(path, local.id), "0");
    EXPECT_EQ(storedFolder(sent.id).totalCount, 1);
}

// The local copy and the server's copy arrive in one batch, in a folder that held no local copy
// before: the server's copy still absorbs the one stored just before it.
TEST_F(StoreTest, ServerCopyAbsorbsALocalCopyStoredEarlierInTheSameBatch) {
    auto local = makeMessage(sent, 0, "Report", "<report@x>");
    local.id = sent.id + "::sent-1";
    local.colorLabel = MailLabelColor::green;
    auto before = makeMessage(sent, 811, "Earlier", "<earlier@x>");
    auto server = makeMessage(sent, 812, "Report", "<report@x>");
    store->upsertMessages({before, local, server});

    auto messages = store->fetchMessages({.folderId = sent.id, .limit = 10});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_FALSE(store->fetchMessageDetail(local.id));
    auto stored = store->fetchMessageDetail(server.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->colorLabel, MailLabelColor::green);
    EXPECT_EQ(storedFolder(sent.id).totalCount, 2);
}

TEST_F(StoreTest, AbsorptionKeepsTheServerCopysOwnLabelAndStaysInOneFolder) {
    auto local = makeMessage(sent, 0, "Report", "<report@x>");
    local.id = sent.id + "::sent-1";
    local.colorLabel = MailLabelColor::green;
    auto elsewhere = makeMessage(inbox, 0, "Report", "<report@x>");
    elsewhere.id = inbox.id + "::draft-1";
    auto otherId = makeMessage(sent, 0, "Other", "<other@x>");
    otherId.id = sent.id + "::sent-2";
    store->upsertMessages({local, elsewhere, otherId});

    auto server = makeMessage(sent, 812, "Report", "<report@x>");
    server.colorLabel = MailLabelColor::red;
    store->upsertMessage(server);
    auto stored = store->fetchMessageDetail(server.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->colorLabel, MailLabelColor::red);
    EXPECT_FALSE(store->fetchMessageDetail(local.id));
    EXPECT_TRUE(store->fetchMessageDetail(elsewhere.id)); // another folder: not absorbed
    EXPECT_TRUE(store->fetchMessageDetail(otherId.id));   // another Message-ID: not absorbed

    auto withoutId = makeMessage(sent, 813, "Other");
    store->upsertMessage(withoutId);
    EXPECT_TRUE(store->fetchMessageDetail(otherId.id));
}

TEST_F(StoreTest, HeaderOnlyRestoreKeepsTheDownloadedBodyAndLocalMarks) {
    auto full = makeMessage(inbox, 5, "Subject", "<five@x>");
    full.isBodyLoaded = true;
    full.hasAttachments = true;
    full.textBody = "the text body";
    full.htmlBody = "<p>html</p>";
    full.readReceiptTo = "receipt@example.com";
    full.attachments = {MailAttachment{"att-5", full.id, "a.txt", "text/plain", 2, std::nullopt, false,
                                       bytesFromString("hi")}};
    store->upsertMessage(full);
    store->setMessageLabel(full.id, MailLabelColor::blue);

    auto header = makeMessage(inbox, 5, "Subject (edited)", "<five@x>");
    header.snippet = "";
    header.isRead = true;
    header.isStarred = true;
    header.colorLabel = MailLabelColor::red;
    store->upsertMessages({header});

    auto stored = store->fetchMessageDetail(full.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->subject, "Subject (edited)");
    EXPECT_EQ(stored->textBody, "the text body");
    EXPECT_EQ(stored->htmlBody, "<p>html</p>");
    EXPECT_EQ(stored->snippet, full.snippet);
    EXPECT_TRUE(stored->hasAttachments);
    EXPECT_TRUE(stored->isBodyLoaded);
    EXPECT_EQ(stored->readReceiptTo, "receipt@example.com");
    EXPECT_EQ(stored->attachments.size(), 1u);
    EXPECT_TRUE(stored->isRead);
    EXPECT_TRUE(stored->isStarred);
    EXPECT_EQ(stored->colorLabel, MailLabelColor::blue);
    // The full-text row, written after the batch, still indexes the downloaded body.
    store->indexQueuedFullText();
    EXPECT_EQ(querySqlite3(path, "SELECT body FROM messages_fts WHERE message_id = '" + full.id + "';"),
              "the text body");
    EXPECT_EQ(querySqlite3(path, "SELECT sender || '|' || recipients FROM messages_fts WHERE message_id = '" +
                                     full.id + "';"),
              "Alice Example alice@example.com|Bob bob@example.com");
    EXPECT_EQ(ftsRowCount(path, full.id), "1");
}

// Waits (a bounded time) for the store's own indexer to write `rows` full-text rows.
std::string awaitFullTextRows(const std::filesystem::path& path, const std::string& rows) {
    std::string found;
    for (int tries = 0; tries < 400 && (found = querySqlite3(path, "SELECT count(*) FROM messages_fts;")) != rows;
         ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return found;
}

const char* const fullTextState = "SELECT (SELECT count(*) FROM messages) || ' ' || (SELECT count(*) FROM messages_fts)"
                                  " || ' ' || (SELECT count(*) FROM messages_fts_pending);";

// A batch's full-text rows are queued in its transaction and written after it, by the store itself:
// a store closed (or a process ended) before that writes them once the file is opened again.
TEST_F(StoreTest, ABatchQueuesItsFullTextRowsWithItsMessagesAndTheyAreWrittenAfterIt) {
    std::vector<MailMessage> batch = {makeMessage(inbox, 1, "first"), makeMessage(inbox, 2, "second"),
                                      makeMessage(archive, 3, "third")};
    batch[1].textBody = "the text body";
    store->runExclusive([&] {
        store->upsertMessages(batch);
        EXPECT_EQ(querySqlite3(path, fullTextState), "3 0 3");
        store->close();
    });
    store = std::make_unique<MailStore>(path);
    EXPECT_EQ(awaitFullTextRows(path, "3"), "3");
    EXPECT_EQ(querySqlite3(path, fullTextState), "3 3 0");
    EXPECT_EQ(querySqlite3(path, "SELECT subject || '|' || sender || '|' || recipients || '|' || body FROM messages_fts"
                                 " WHERE message_id = '" + batch[1].id + "';"),
              "second|Alice Example alice@example.com|Bob bob@example.com|the text body");
    EXPECT_EQ(querySqlite3(path, "SELECT body FROM messages_fts WHERE message_id = '" + batch[2].id + "';"),
              "snippet of third");

    // Without a close, once writes pause.
    store->upsertMessages({makeMessage(inbox, 4, "fourth")});
    EXPECT_EQ(awaitFullTextRows(path, "4"), "4");
}

// Searches never read the queue's table: a message is found at once, and rows changed or deleted
// while queued get the texts they have when they are written.
TEST_F(StoreTest, QueuedFullTextRowsDoNotDelaySearchesAndFollowLaterChanges) {
    store->runExclusive([&] {
        store->upsertMessages({makeMessage(inbox, 1, "quarterly zebra"), makeMessage(inbox, 2, "deleted soon"),
                               makeMessage(inbox, 3, "body comes later")});
        EXPECT_EQ(querySqlite3(path, fullTextState), "3 0 3");
        std::vector<MailMessage> found = store->fetchMessages({.searchQuery = "zebra", .limit = 10});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].id, MailMessage::identifier(inbox.id, 1));
        EXPECT_EQ(store->fetchMessages({.searchQuery = "from:alice@example", .limit = 10}).size(), 3u);

        store->batchDeleteMessages({MailMessage::identifier(inbox.id, 2)});
        store->updateMessageBody(MailMessage::identifier(inbox.id, 3), "body comes later",
                                 {.name = "Alice Example", .address = "alice@example.com"}, {}, {}, "", "downloaded",
                                 std::nullopt, false, {}, std::nullopt);
        store->indexQueuedFullText();
    });
    EXPECT_EQ(querySqlite3(path, fullTextState), "2 2 0");
    EXPECT_EQ(querySqlite3(path, "SELECT group_concat(subject || ':' || body, ',') FROM"
                                 " (SELECT subject, body FROM messages_fts ORDER BY subject);"),
              "body comes later:downloaded,quarterly zebra:snippet of quarterly zebra");
}

// The To and Cc columns hold each list as the compact JSON of its addresses, byte for byte, however
// the names and addresses are written: stored with a batch and with a downloaded body.
TEST_F(StoreTest, AddressListsAreStoredAsTheCompactJSONOfTheirAddresses) {
    const auto hex = [](const std::string& text) {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : text)
            out += {digits[c >> 4], digits[c & 0x0F]};
        return out;
    };
    const auto compact = [](const std::vector<EmailAddress>& list) {
        Json array = Json::array();
        for (const auto& address : list)
            array.push_back(address.toJson());
        return json::writeCompact(array);
    };
    struct Case {
        const char* lists;
        std::vector<EmailAddress> addresses;
    };
    const Case cases[] = {
        {"none", {}},
        {"an address alone", {{.address = "bob@example.com"}}},
        {"a name and an empty name",
         {{.name = "Bob Example", .address = "bob@example.com"},
          {.name = "", .address = "carol@example.com"}}},
        {"quotes, backslashes and slashes",
         {{.name = "\"Bob\" \\ the/builder", .address = "bob/x@example.com"}}},
        {"control characters", {{.name = std::string("tab\there\nline\r\b\f\x01\x1f"), .address = "c@x"}}},
        {"other scripts", {{.name = "张伟 Ünïcode 📧", .address = "zhang@例子.中国"}}},
        {"bytes that are not UTF-8",
         {{.name = std::string("bad \xff\xc3 end"), .address = std::string("a\x80@x")}}},
        {"many", std::vector<EmailAddress>(40, EmailAddress{.name = "Team", .address = "team@example.com"})},
    };
    std::vector<MailMessage> batch;
    for (const Case& c : cases) {
        auto message = makeMessage(inbox, static_cast<std::uint32_t>(batch.size() + 1), c.lists);
        message.to = c.addresses;
        message.cc = std::vector<EmailAddress>(c.addresses.rbegin(), c.addresses.rend());
        batch.push_back(std::move(message));
    }
    store->upsertMessages(batch);
    const auto stored = [&](const std::string& id) {
        return querySqlite3(path, "SELECT hex(to_json) || ' ' || hex(cc_json) FROM messages WHERE id = '" +
                                      id + "';");
    };
    for (const MailMessage& message : batch) {
        SCOPED_TRACE(message.subject);
        EXPECT_EQ(stored(message.id), hex(compact(message.to)) + " " + hex(compact(message.cc)));
    }
    // A downloaded body stores the lists again, swapped.
    for (const MailMessage& message : batch) {
        SCOPED_TRACE(message.subject + ", with its body");
        store->updateMessageBody(message.id, message.subject, message.from, message.cc, message.to, "",
                                 "body", std::nullopt, false, {}, std::nullopt);
        EXPECT_EQ(stored(message.id), hex(compact(message.cc)) + " " + hex(compact(message.to)));
    }
}

TEST_F(StoreTest, BatchIsAllOrNothing) {
    store->upsertMessages({});
    std::vector<MailMessage> batch;
    for (std::uint32_t uid = 1; uid <= 6; ++uid)
        batch.push_back(makeMessage(inbox, uid, "m" + std::to_string(uid)));
    // The fifth message names a folder that does not exist: the foreign key refuses it.
    batch[4].folderId = "no such folder";
    batch[4].id = "no such folder::5";
    EXPECT_THROW(store->upsertMessages(batch), MailStoreError);
    EXPECT_EQ(store->totalMessageCount(), 0);
    EXPECT_EQ(querySqlite3(path, "SELECT count(*) FROM messages_fts;"), "0");

    batch.erase(batch.begin() + 4);
    store->upsertMessages(batch);
    EXPECT_EQ(store->totalMessageCount(), 5);
    EXPECT_EQ(storedFolder(inbox.id).unreadCount, 5);
}

TEST_F(StoreTest, UpdatingTheBody) {
    auto message = makeMessage(inbox, 9, "Before", "<nine@x>");
    message.textBody = "old text";
    message.readReceiptTo = "r@example.com";
    store->upsertMessage(message);

    auto attachment = MailAttachment{"att-9", "ignored",           "b.png", "image/png",
                                     3,       std::string("cid1"), true,    bytesFromString("png")};
    auto updated = store->updateMessageBody(
        message.id, "After", EmailAddress{.name = "Carol", .address = "carol@example.com"}.normalized(),
        {EmailAddress{.address = "dave@example.com"}.normalized()}, {}, "", std::nullopt, "<b>html</b>", true,
        {attachment}, std::nullopt);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->subject, "After");
    EXPECT_EQ(updated->snippet, message.snippet); // empty snippet keeps the stored one
    EXPECT_FALSE(updated->textBody);              // an absent text body clears the stored one
    EXPECT_EQ(updated->htmlBody, "<b>html</b>");
    EXPECT_EQ(updated->readReceiptTo, "r@example.com");
    EXPECT_TRUE(updated->isBodyLoaded);
    ASSERT_EQ(updated->attachments.size(), 1u);
    EXPECT_EQ(updated->attachments[0].messageId, message.id);
    EXPECT_EQ(updated->attachments[0].contentId, "cid1");
    EXPECT_EQ(updated->attachments[0].data, bytesFromString("png"));
    // The full-text body is the given text body, else the given (here empty) snippet.
    EXPECT_EQ(querySqlite3(path, "SELECT body FROM messages_fts WHERE message_id = '" + message.id + "';"),
              "");
    EXPECT_EQ(ftsRowCount(path, message.id), "1");

    // An id that is not stored: nothing to return, and no full-text row made up for it.
    EXPECT_FALSE(store->updateMessageBody("missing", "s", EmailAddress{.address = "a@x"}.normalized(), {}, {},
                                          "snip", "text", std::nullopt, false, {}, std::nullopt));
    EXPECT_EQ(ftsRowCount(path, "missing"), "0");
    EXPECT_THROW(
        (store->updateMessageBody("missing", "s", EmailAddress{.address = "a@x"}.normalized(), {}, {}, "snip",
                                  "text", std::nullopt, true, {attachment}, std::nullopt)),
        MailStoreError);
}

TEST_F(StoreTest, ReconcilingFlagsWithTheServer) {
    auto unread = makeMessage(inbox, 40, "unread here", "<forty@x>");
    auto archived = makeMessage(archive, 3, "archive copy", "<forty@x>");
    store->upsertMessages({makeMessage(inbox, 29, "below range"), makeMessage(inbox, 35, "gone from server"),
                           unread, makeMessage(inbox, 45, "unchanged"), archived});
    EXPECT_EQ(storedFolder(archive.id).unreadCount, 1);

    // An empty flag list for a folder the server says is not empty changes nothing.
    EXPECT_EQ((store->reconcileRemoteFolderFlags(inbox.id, {}, 30, 50, 5)), 0);
    EXPECT_EQ(store->totalMessageCount(), 5);

    std::unordered_map<std::uint32_t, MailStore::RemoteFlags> remote{
        {40, {true, false}}, {45, {false, false}}, {60, {true, true}}};
    EXPECT_EQ(store->reconcileRemoteFolderFlags(inbox.id, remote, 30, 50, 3), 2);
    EXPECT_FALSE(store->fetchMessageDetail(inbox.id + "::35"));
    EXPECT_TRUE(store->fetchMessageDetail(inbox.id + "::29"));
    EXPECT_TRUE(store->fetchMessageDetail(unread.id)->isRead);
    EXPECT_TRUE(store->fetchMessageDetail(archived.id)->isRead); // the copy follows
    EXPECT_EQ(storedFolder(inbox.id).unreadCount, 2);
    EXPECT_EQ(storedFolder(archive.id).unreadCount, 0);

    // The folder is empty on the server: every local row in the range goes.
    EXPECT_EQ((store->reconcileRemoteFolderFlags(inbox.id, {}, 30, 50, 0)), 2);
    EXPECT_EQ(storedFolder(inbox.id).totalCount, 1);
}

} // namespace
} // namespace tessary::testing
