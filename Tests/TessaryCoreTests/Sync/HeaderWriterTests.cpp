// The writer of a folder pass's header batches against a real store on a file, which a second
// connection holds so that batches queue up behind the first write, and that sees only what the
// writer committed.
#include "Sync/HeaderWriter.h"

#include "Platform/Cancellation.h"
#include "Storage/MailStore.h"
#include "Storage/MailStoreError.h"

#include "InsertOrder.h"
#include "MailModelBuilders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>

namespace tessary::testing {
namespace {

constexpr std::uint32_t batchSize = 10;
constexpr std::uint32_t batches = HeaderWriter::queuedBatches + 1;

struct HeaderWriterFixture : ::testing::Test {
    MailStore store{MailStore::InMemory{.inMemory = false}};
    MailAccount account = makeAccount(1);
    MailFolder folder = makeFolder(account, "INBOX", FolderRole::inbox);
    sqlite::Database other;

    HeaderWriterFixture() {
        store.upsertAccount(account);
        store.upsertFolders({folder});
        other.open(store.databasePath());
        // The store's full-text indexer writes a moment after each batch, on a thread of its own;
        // this connection waits it out as the store's own do, instead of failing at once.
        other.exec("PRAGMA busy_timeout = 5000;");
    }
    std::vector<MailMessage> batch(std::uint32_t n) { return batch(n, folder); }
    std::vector<MailMessage> batch(std::uint32_t n, const MailFolder& of) {
        std::vector<MailMessage> records;
        for (std::uint32_t uid = n * batchSize + 1; uid <= (n + 1) * batchSize; ++uid)
            records.push_back(makeMessage(of, uid, "header " + std::to_string(uid)));
        return records;
    }
    std::vector<std::uint32_t> uidsInInsertOrder() { return testing::uidsInInsertOrder(other, "messages"); }
    // Hands every batch over while the database is held (the last hand-off waits for the first
    // write to start), runs `whileHeld`, lets the writes through and waits for them.
    void handAllWhileHeld(HeaderWriter& writer, const std::function<void()>& whileHeld) {
        other.exec("BEGIN IMMEDIATE;");
        auto handing = std::async(std::launch::async, [&] {
            for (std::uint32_t n = 0; n < batches; ++n)
                writer.hand(batch(n));
        });
        // The last hand-off gets room only once the first write took its batches.
        while (handing.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            ;
        whileHeld();
        other.exec("COMMIT;");
        handing.get();
        writer.finish();
    }
};

TEST_F(HeaderWriterFixture, BatchesThatQueueUpAreStoredInTheOrderHandedOver) {
    HeaderWriter writer(store, {});
    handAllWhileHeld(writer, [] {});
    EXPECT_EQ(uidsInInsertOrder(), uidsFrom1To(batches * batchSize));
}

TEST_F(HeaderWriterFixture, OnceCancelledNothingIsStored) {
    std::atomic<bool> cancelled = false;
    HeaderWriter writer(store, [&] { return cancelled.load(); });
    EXPECT_THROW(handAllWhileHeld(writer, [&] { cancelled = true; }), CancellationError);
    // The batches that waited were never written, and the transaction was rolled back.
    EXPECT_TRUE(uidsInInsertOrder().empty());
    EXPECT_THROW(writer.hand(batch(batches)), CancellationError);
}

TEST_F(HeaderWriterFixture, AStoreFailureStopsTheWriterAndReachesTheReader) {
    other.exec("CREATE TRIGGER refuse_one BEFORE INSERT ON messages WHEN NEW.uid = 2"
               " BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    HeaderWriter writer(store, {});
    EXPECT_THROW(handAllWhileHeld(writer, [] {}), MailStoreError);
    EXPECT_TRUE(uidsInInsertOrder().empty()); // the first write failed and was rolled back
    EXPECT_THROW(writer.hand(batch(batches)), MailStoreError);
    EXPECT_TRUE(uidsInInsertOrder().empty());
}

// close() returns at once while the database is held; the batches then go in, and the step given
// to close() runs after them (it sees them committed), unless a failure stopped the writer. A
// writer destroyed after close() stores what it was given instead of rolling it back.
TEST_F(HeaderWriterFixture, ClosedItStoresTheLastBatchesThenItsLastStepWhileTheReaderGoesOn) {
    struct Case {
        const char* name;
        bool refuses;     // the database refuses UID 2
        bool waits;       // wait() after close(), or only the destructor
        std::size_t rows; // committed in the end
        bool stepRuns;
    };
    const Case cases[] = {
        {"waited for", false, true, batches * batchSize, true},
        {"destroyed after close", false, false, batches * batchSize, true},
        {"stopped by a failure", true, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        other.exec("DELETE FROM messages;");
        if (c.refuses)
            other.exec("CREATE TRIGGER refuse_one BEFORE INSERT ON messages WHEN NEW.uid = 2"
                       " BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
        std::optional<std::size_t> seenByTheStep;
        {
            HeaderWriter writer(store, {});
            other.exec("BEGIN IMMEDIATE;");
            auto handing = std::async(std::launch::async, [&] {
                for (std::uint32_t n = 0; n < batches; ++n)
                    writer.hand(batch(n));
                writer.close([&] { seenByTheStep = uidsInInsertOrder().size(); });
            });
            // Handing over and closing are done while the database is still held.
            EXPECT_EQ(handing.wait_for(std::chrono::seconds(3)), std::future_status::ready);
            EXPECT_FALSE(seenByTheStep.has_value());
            other.exec("COMMIT;");
            handing.get();
            if (c.waits && c.refuses)
                EXPECT_THROW(writer.wait(), MailStoreError);
            else if (c.waits)
                EXPECT_NO_THROW(writer.wait());
        }
        EXPECT_EQ(uidsInInsertOrder(), uidsFrom1To(static_cast<std::uint32_t>(c.rows)));
        EXPECT_EQ(seenByTheStep.has_value(), c.stepRuns);
        if (c.stepRuns && seenByTheStep)
            EXPECT_EQ(*seenByTheStep, c.rows);
        if (c.refuses)
            other.exec("DROP TRIGGER refuse_one;");
    }
}

// Three folders handed over one after the other while the database is held: the reader hands
// every folder's batches without waiting for the folder before to be stored. The folders then go
// in one after the other, each in a transaction of its own (its step sees its own rows committed
// and none of the next folder's), and a folder that fails or is given up costs that folder only.
TEST_F(HeaderWriterFixture, FoldersGoInOneAfterTheOtherEachInItsOwnTransaction) {
    MailFolder sent = makeFolder(account, "Sent", FolderRole::sent);
    MailFolder drafts = makeFolder(account, "Drafts", FolderRole::drafts);
    store.upsertFolders({sent, drafts});
    const MailFolder* folders[] = {&folder, &sent, &drafts};
    const std::vector<std::uint32_t> batchesOf[] = {{0, 1}, {2, 3}, {4}}; // UIDs 1-20, 21-40, 41-50
    auto uids = [](std::uint32_t first, std::uint32_t last) {
        std::vector<std::uint32_t> range;
        for (std::uint32_t uid = first; uid <= last; ++uid)
            range.push_back(uid);
        return range;
    };
    std::vector<std::uint32_t> withoutTheSecond = uids(1, 20);
    for (std::uint32_t uid : uids(41, 50))
        withoutTheSecond.push_back(uid);

    enum class Second { stored, refused, givenUp };
    struct Case {
        const char* name;
        Second second;
        std::vector<std::uint32_t> rows;          // committed in the end, in insert order
        std::optional<std::size_t> seenByStep[3]; // the rows each folder's step sees committed
    };
    const Case cases[] = {
        {"each stored", Second::stored, uids(1, 50), {20, 40, 50}},
        {"the second refused by the database", Second::refused, withoutTheSecond, {20, std::nullopt, 30}},
        {"the second given up", Second::givenUp, withoutTheSecond, {20, std::nullopt, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        other.exec("DELETE FROM messages;");
        if (c.second == Second::refused)
            other.exec("CREATE TRIGGER refuse_one BEFORE INSERT ON messages WHEN NEW.uid = 25"
                       " BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
        std::optional<std::size_t> seen[3];
        std::optional<std::shared_future<void>> ended[3];
        {
            HeaderWriter writer(store, {});
            other.exec("BEGIN IMMEDIATE;");
            auto handing = std::async(std::launch::async, [&] {
                for (std::size_t f = 0; f < 3; ++f) {
                    for (std::uint32_t n : batchesOf[f])
                        writer.hand(batch(n, *folders[f]));
                    if (f == 1 && c.second == Second::givenUp)
                        writer.abandonFolder();
                    else
                        ended[f] = writer.endFolder([&, f] { seen[f] = uidsInInsertOrder().size(); });
                }
            });
            EXPECT_EQ(handing.wait_for(std::chrono::seconds(3)), std::future_status::ready);
            for (const auto& step : seen)
                EXPECT_FALSE(step.has_value());
            other.exec("COMMIT;");
            handing.get();
            for (std::size_t f = 0; f < 3; ++f) {
                SCOPED_TRACE(folders[f]->imapName);
                if (c.second == Second::refused && f == 1)
                    EXPECT_THROW(ended[f]->get(), MailStoreError);
                else if (ended[f])
                    EXPECT_NO_THROW(ended[f]->get());
            }
        }
        EXPECT_EQ(uidsInInsertOrder(), c.rows);
        for (std::size_t f = 0; f < 3; ++f)
            EXPECT_EQ(seen[f], c.seenByStep[f]) << folders[f]->imapName;
        if (c.second == Second::refused)
            other.exec("DROP TRIGGER refuse_one;");
    }
}

} // namespace
} // namespace tessary::testing
