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
    }
    std::vector<MailMessage> batch(std::uint32_t n) {
        std::vector<MailMessage> records;
        for (std::uint32_t uid = n * batchSize + 1; uid <= (n + 1) * batchSize; ++uid)
            records.push_back(makeMessage(folder, uid, "header " + std::to_string(uid)));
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

} // namespace
} // namespace tessary::testing
