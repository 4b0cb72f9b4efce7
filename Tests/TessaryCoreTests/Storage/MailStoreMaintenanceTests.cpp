// The attachment catalogue and maintenance of the database file: snapshots that keep what is
// still in the write-ahead log, checkpoints and compaction.
#include "MailStoreTestSupport.h"

#include "Platform/Crypto.h"

#include <chrono>
#include <thread>

namespace tessary::testing {
namespace {

MailAttachment attachment(const std::string& id, const std::string& filename, const std::string& mimeType,
                          std::optional<Bytes> data, bool isInline = false) {
    std::int64_t size = data ? static_cast<std::int64_t>(data->size()) : 1234;
    return MailAttachment{id, "", filename, mimeType, size, std::nullopt, isInline, std::move(data)};
}

MailMessage withAttachments(MailMessage message, std::vector<MailAttachment> attachments) {
    message.isBodyLoaded = true;
    message.hasAttachments = true;
    message.attachments = std::move(attachments);
    return message;
}

std::int64_t sizeOf(const std::filesystem::path& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

// The log's checkpoint sequence (bytes 12 to 15 of its header, big-endian): it moves on each time
// the log starts again from its beginning, everything in it having been copied back.
std::uint32_t logSequence(const std::filesystem::path& wal) {
    std::ifstream in(wal, std::ios::binary);
    unsigned char header[16] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    return std::uint32_t{header[12]} << 24 | std::uint32_t{header[13]} << 16 | std::uint32_t{header[14]} << 8 |
           std::uint32_t{header[15]};
}

TEST_F(StoreTest, AttachmentCatalogue) {
    const Bytes pdf = bytesFromString("%PDF-1.7 same bytes");
    store->upsertMessages({
        withAttachments(makeMessage(inbox, 1, "Quarterly numbers", "<q@x>", 100),
                        {attachment("a-pdf", "report.pdf", "application/pdf", pdf),
                         attachment("a-inline", "logo.png", "image/png", bytesFromString("png"), true),
                         attachment("a-missing", "big.zip", "application/zip", std::nullopt)}),
        withAttachments(makeMessage(archive, 1, "Quarterly numbers", "<q@x>", 100),
                        {attachment("a-pdf-archive-copy", "report.pdf", "application/pdf", pdf)}),
        withAttachments(makeMessage(inbox, 2, "Holiday photos", std::nullopt, 200),
                        {attachment("a-jpg", "beach photo.JPG", "image/jpeg", bytesFromString("jpeg")),
                         attachment("a-empty", "empty.png", "image/png", Bytes{})}),
        withAttachments(makeMessage(inbox, 3, "Forwarded", std::nullopt, 300),
                        {attachment("a-pdf-again", "copy.pdf", "application/pdf", pdf)}),
        withAttachments(makeMessage(trash, 4, "Deleted", std::nullopt, 400),
                        {attachment("a-trash", "old.pdf", "application/pdf", pdf)}),
    });

    EXPECT_EQ(store->totalAttachmentCount(), 4);
    auto all = store->fetchAllAttachments("", AttachmentCategory::all, std::nullopt, 50);
    std::vector<std::string> ids;
    for (const auto& item : all)
        ids.push_back(item.id);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[0], "a-pdf-again"); // newest message first
    EXPECT_EQ(ids[3], "a-pdf");

    const std::string digest = crypto::hexEncoded(crypto::sha256(pdf));
    EXPECT_EQ(all[0].contentFingerprint, digest);
    EXPECT_EQ(all[3].contentFingerprint, digest);
    EXPECT_EQ(all[3].messageSubject, "Quarterly numbers");
    EXPECT_EQ(all[3].senderName, "Alice Example");
    EXPECT_EQ(all[3].accountId, account.id);
    for (const auto& item : all) {
        if (item.id == "a-empty") {
            EXPECT_EQ(item.contentFingerprint, "a-empty::0");
        }
    }

    auto images = store->fetchAllAttachments("", AttachmentCategory::images, std::nullopt, 50);
    EXPECT_EQ(images.size(), 2u);
    // The category filter runs after the limit: the newest row is not an image.
    EXPECT_TRUE(store->fetchAllAttachments("", AttachmentCategory::images, std::nullopt, 1).empty());

    auto spaced = store->fetchAllAttachments("beach photo", AttachmentCategory::all, std::nullopt, 50);
    ASSERT_EQ(spaced.size(), 1u);
    EXPECT_EQ(spaced[0].id, "a-jpg");
    EXPECT_EQ(store->fetchAllAttachments("quarterly", AttachmentCategory::all, account.id, 50).size(), 1u);
    EXPECT_TRUE(store->fetchAllAttachments("", AttachmentCategory::all, makeAccount(5).id, 50).empty());
    // The count of one account's rows is the length of its unlimited catalogue.
    EXPECT_EQ(store->totalAttachmentCount(account.id), 4);
    EXPECT_EQ(store->totalAttachmentCount(makeAccount(5).id), 0);

    auto data = store->fetchAttachmentData("a-pdf");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data, pdf);
    EXPECT_FALSE(store->fetchAttachmentData("a-missing")->data);
    EXPECT_FALSE(store->fetchAttachmentData("a-empty")->data);
    EXPECT_FALSE(store->fetchAttachmentData("nothing"));
}

TEST_F(StoreTest, SnapshotKeepsWhatIsStillInTheWriteAheadLog) {
    for (std::uint32_t uid = 1; uid <= 20; ++uid)
        store->upsertMessage(makeMessage(inbox, uid, "message " + std::to_string(uid)));
    ASSERT_GT(sizeOf(path.string() + "-wal"), 0);

    // The bare main file lacks the newest commits; the snapshot has them all.
    auto bare = directory / "bare.sqlite";
    std::filesystem::copy_file(path, bare);
    EXPECT_NE(querySqlite3(bare, "SELECT count(*) FROM messages;"), "20");

    auto destination = directory / "it's a folder" / "snap.sqlite";
    std::filesystem::create_directories(destination.parent_path());
    std::ofstream(destination) << "an old file in the way";
    store->exportCleanSnapshot(destination);
    store->exportCleanSnapshot(destination); // replaces its own earlier snapshot
    EXPECT_FALSE(std::filesystem::exists(destination.string() + "-wal"));
    EXPECT_EQ(querySqlite3(destination, "SELECT count(*) FROM messages;"), "20");
    EXPECT_EQ(querySqlite3(destination, "PRAGMA quick_check;"), "ok");

    // A snapshot onto the live file is refused and leaves it alone.
    EXPECT_THROW(store->exportCleanSnapshot(directory / "." / "tessary.sqlite"), MailStoreError);
    EXPECT_EQ(store->totalMessageCount(), 20);

    // The store stays usable, and the snapshot opens as a store of its own.
    store->upsertMessage(makeMessage(inbox, 21, "after the snapshot"));
    MailStore copy(destination);
    EXPECT_EQ(copy.totalMessageCount(), 20);
}

TEST_F(StoreTest, CheckpointsAndCompaction) {
    for (std::uint32_t uid = 1; uid <= 20; ++uid)
        store->upsertMessage(makeMessage(inbox, uid, "message " + std::to_string(uid)));
    const std::string wal = path.string() + "-wal";
    ASSERT_GT(sizeOf(wal), 0);
    store->checkpointWALIfNeeded(1'000'000'000); // passive: copies back, keeps the log's size
    EXPECT_GT(sizeOf(wal), 0);
    store->checkpointWALIfNeeded(1); // over the threshold: truncated
    EXPECT_EQ(sizeOf(wal), 0);

    auto bulky = makeMessage(inbox, 100, "bulky");
    bulky.textBody = std::string(2'000'000, 'x');
    store->upsertMessage(bulky);
    store->checkpointWAL();
    EXPECT_EQ(sizeOf(wal), 0);
    store->deleteMessage(bulky.id);
    auto sizes = store->vacuumAndCompact();
    EXPECT_GT(sizes.beforeBytes, 2'000'000);
    EXPECT_LT(sizes.afterBytes, sizes.beforeBytes);
    EXPECT_EQ(sizeOf(wal), 0);
    EXPECT_EQ(store->totalMessageCount(), 20);

    MailStore memory(MailStore::InMemory{});
    memory.checkpointWALIfNeeded(0);
    auto none = memory.vacuumAndCompact();
    EXPECT_EQ(none.beforeBytes, 0);
    EXPECT_EQ(none.afterBytes, 0);
}

TEST_F(StoreTest, ACheckpointLeftForLaterEmptiesTheLogOnTheStoresThread) {
    for (std::uint32_t uid = 1; uid <= 20; ++uid)
        store->upsertMessage(makeMessage(inbox, uid, "message " + std::to_string(uid)));
    const std::string wal = path.string() + "-wal";
    ASSERT_GT(sizeOf(wal), 0);
    // Over the threshold: the thread copies the log back and resets it, after the call returned.
    store->checkpointWALIfNeededLater(1);
    for (int tries = 0; tries < 500 && sizeOf(wal) != 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sizeOf(wal), 0);
    EXPECT_EQ(store->totalMessageCount(), 20);

    MailStore memory(MailStore::InMemory{});
    memory.checkpointWALIfNeededLater(0);
}

TEST_F(StoreTest, TheLogIsCopiedBackAndStartedAgainWhileMailKeepsArriving) {
    const auto wal = path.string() + "-wal";
    std::uint32_t uid = 1;
    auto storeBatch = [&](int count, size_t bodySize) {
        std::vector<MailMessage> messages;
        for (int i = 0; i < count; ++i, ++uid) {
            auto message = makeMessage(inbox, uid, "message " + std::to_string(uid));
            message.textBody = std::string(bodySize, static_cast<char>('a' + uid % 26));
            message.isBodyLoaded = true;
            messages.push_back(std::move(message));
        }
        store->upsertMessages(messages);
    };
    // Past the log's limit of 1,000 pages.
    while (sizeOf(wal) < 1'100 * 4'096)
        storeBatch(20, 50'000);
    const auto sequence = logSequence(wal);
    // The copy runs on a thread of its own: a later write finds the log copied back and starts it
    // again from its beginning.
    for (int tries = 0; tries < 2'000 && logSequence(wal) == sequence; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        storeBatch(1, 100);
    }
    EXPECT_NE(logSequence(wal), sequence);

    // The store's own checkpoints still empty the log, whatever copy is under way.
    storeBatch(100, 50'000);
    store->checkpointWALIfNeeded(0);
    EXPECT_EQ(sizeOf(wal), 0);
    storeBatch(100, 50'000);
    store->vacuumAndCompact();
    EXPECT_EQ(sizeOf(wal), 0);
    const int stored = static_cast<int>(uid) - 1;
    EXPECT_EQ(store->totalMessageCount(), stored);
    storeBatch(100, 50'000);
    store->close();
    // This connection was the file's last: the log is gone, every commit in the file.
    EXPECT_FALSE(std::filesystem::exists(wal));
    EXPECT_EQ(querySqlite3(path, "PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(querySqlite3(path, "SELECT COUNT(*) FROM messages;"), std::to_string(stored + 100));
}

} // namespace
} // namespace tessary::testing
