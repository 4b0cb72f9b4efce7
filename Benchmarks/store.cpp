// The mail database at the size of a busy user: 100,000 messages over 4 accounts. Measures a
// 500-message header batch, the unified inbox list, searches and the badge counts; each search is
// timed through the search index and by the row-by-row scan on the same store.
#include "BenchReport.h"
#include "GeneratedStore.h"
#include "Platform/Files.h"
#include "Storage/MailStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <memory>
#include <random>

namespace {

using namespace tessary;

using bench::accountCount;
using bench::generatedMessage;
using bench::storedMessages;
using bench::Workspace;

// Builds the generated store on the first call and hands every later caller the same object, so
// all measurements share one database and see the messages earlier ones added. The object is never
// deleted: no destructor runs for it at exit, which is why main closes the store and removes its
// folder itself.
Workspace& workspace() {
    static Workspace* shared = [] {
        auto* ws = new Workspace(bench::generateWorkspace(files::makeUniqueTemporaryDirectory("tessary-bench-store")));
        std::printf("generated store: %d messages over %d accounts, %.1f MB\n",
                    ws->store->totalMessageCount(), accountCount,
                    static_cast<double>(std::filesystem::file_size(ws->directory / "tessary.sqlite")) / 1e6);
        return ws;
    }();
    return *shared;
}

// Times only upsertMessages: each pass builds 500 messages with the clock paused, then writes them
// in one call.
void BM_UpsertHeaderBatch(benchmark::State& state) {
    auto& ws = workspace();
    // A fixed seed gives the same sequence of random numbers in every run, which keeps runs
    // comparable.
    std::mt19937 random(7);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<MailMessage> batch;
        for (int i = 0; i < 500; ++i) {
            // The counter lives in the shared workspace and is advanced by upsertBatches too, so
            // no uid is handed out twice and the batches hold new messages, not updates of stored
            // ones.
            std::uint32_t uid = ws.nextUID++;
            // The index modulo accountCount deals the batch out evenly: with 4 accounts, 125
            // messages go to the first folder of each.
            batch.push_back(generatedMessage(random, ws.folders[i % accountCount][0], uid,
                                             static_cast<int>(storedMessages + uid), false));
        }
        state.ResumeTiming();
        ws.store->upsertMessages(batch);
    }
    // Outside the timing, which has ended: the full-text rows the batches queued (upsertBatches
    // times this work).
    ws.store->indexQueuedFullText();
    state.SetItemsProcessed(state.iterations() * 500);
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 500), benchmark::Counter::kIsRate);
}
// The fixed count bounds how far the shared store grows, here by 10 x 500 = 5,000 messages;
// otherwise the library would pick the number of passes by elapsed time.
BENCHMARK(BM_UpsertHeaderBatch)->Unit(benchmark::kMillisecond)->Iterations(10);

// The size of the database file and the part of it the search index takes (SQLite's dbstat).
void printDatabaseSize(const std::filesystem::path& file) {
    double total = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    // Stays 0 when the file cannot be opened or the query fails, as in an SQLite built without
    // dbstat; the line is printed all the same.
    double index = 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // The automatic index is named separately because its name starts with sqlite_autoindex_,
        // which the LIKE prefix does not match.
        if (sqlite3_prepare_v2(db,
                               "SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'messages_search%' OR"
                               " name = 'sqlite_autoindex_messages_search_pending_1';",
                               -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            index = static_cast<double>(sqlite3_column_int64(statement, 0)) / 1e6;
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    std::printf("database: %.1f MB, of which the search index %.1f MB (without it %.1f MB)\n", total, index,
                total - index);
}

// Wall time of one call on a clock that never jumps back. The callers assign their result inside
// `run`, so freeing the previous result is part of the time.
double milliseconds(const std::function<void()>& run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Timings {
    double best = 0;
    double median = 0;
};

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. Of 9 times
// the median is the fifth smallest (index 4); of 10 it is the upper of the two middle ones (index
// 5).
Timings summary(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

// Runs the old and the new way in turn on the same store, `repeats` times each, and prints best,
// median and the ratio of the medians, and whether both gave the same messages.
void compareSearch(const char* name, const MailStore::MessageQuery& query, int repeats = 9) {
    auto& ws = workspace();
    std::vector<double> scan, indexed;
    // Each pass overwrites these, so the comparison printed at the end is between the results of
    // the last pass.
    std::vector<MailMessage> byScan, byIndex;
    for (int i = 0; i < repeats; ++i) {
        scan.push_back(milliseconds([&] { byScan = ws.store->fetchMessagesByScan(query); }));
        indexed.push_back(milliseconds([&] { byIndex = ws.store->fetchMessages(query); }));
    }
    // The printed factor is scan over index: medians of 50 ms and 2 ms give 25.0x, and a value
    // below 1 means the index was slower.
    auto old = summary(scan), now = summary(indexed);
    std::printf("%-34s %4zu rows  scan best %7.2f median %7.2f ms | index best %6.2f median %6.2f ms | "
                "%5.1fx  %s\n",
                name, byIndex.size(), old.best, old.median, now.best, now.median, old.median / now.median,
                byScan == byIndex ? "same messages" : "DIFFERENT MESSAGES");
}

void compareSearches() {
    // The 9 in this text repeats the default of `repeats` in compareSearch; change both together.
    std::printf("searches over %d messages, %s:\n", storedMessages, "each way run in turn 9 times");
    compareSearch("common two words \"budget review\"", {.searchQuery = "budget review", .limit = 200});
    compareSearch("rare two words \"customer #4242\"", {.searchQuery = "customer #4242", .limit = 200});
    compareSearch("rare word \"#42424\"", {.searchQuery = "#42424", .limit = 200});
    compareSearch("sender \"from:sender123@\"", {.searchQuery = "from:sender123@", .limit = 200});
    compareSearch("mixed case \"QUARTERLY Contract\"", {.searchQuery = "QUARTERLY Contract", .limit = 200});
    // The text holds _ and %, which are wildcards in SQL's LIKE, so this row shows whether both
    // ways treat them alike.
    compareSearch("wildcard \"hol_day #4%2\"", {.searchQuery = "hol_day #4%2", .limit = 200});
    compareSearch("inbox rare \"subject:#1234\"",
                  {.folderRole = FolderRole::inbox, .searchQuery = "subject:#1234", .limit = 200});
    compareSearch("short word \"#9\" (scan only)", {.searchQuery = "#9", .limit = 200});
}

// Does for the badge counts what compareSearch does for searches: the counts by scan against
// unreadCounts, alternating, with the last results compared. `repeats` must be at least 1.
void compareUnreadCounts(int repeats = 9) {
    auto& ws = workspace();
    std::vector<double> scan, kept;
    MailStore::UnreadCounts byScan, byTable;
    for (int i = 0; i < repeats; ++i) {
        scan.push_back(milliseconds([&] { byScan = ws.store->unreadCountsByScan(); }));
        kept.push_back(milliseconds([&] { byTable = ws.store->unreadCounts(); }));
    }
    auto old = summary(scan), now = summary(kept);
    std::printf("%-34s scan best %7.2f median %7.2f ms | kept best %6.2f median %6.2f ms | %5.1fx  %s\n",
                "unreadCounts", old.best, old.median, now.best, now.median, old.median / now.median,
                byScan == byTable ? "same counts" : "DIFFERENT COUNTS");
}

// 500-header batches of new messages, timed one by one.
void upsertBatches(int batches = 10) {
    auto& ws = workspace();
    std::mt19937 random(11);
    std::vector<double> times;
    for (int b = 0; b < batches; ++b) {
        std::vector<MailMessage> batch;
        for (int i = 0; i < 500; ++i) {
            std::uint32_t uid = ws.nextUID++;
            batch.push_back(generatedMessage(random, ws.folders[i % accountCount][0], uid,
                                             static_cast<int>(storedMessages + uid), false));
        }
        // Only the write is timed; the batch is built before the clock starts.
        times.push_back(milliseconds([&] { ws.store->upsertMessages(batch); }));
    }
    auto t = summary(times);
    // Rates come from the time per batch: 25 ms for 500 messages is 500 / 25 * 1000 = 20,000
    // messages/s.
    std::printf("500-header batches (%d): best %.1f ms (%.0f messages/s), median %.1f ms (%.0f messages/s)\n",
                batches, t.best, 500 / t.best * 1000, t.median, 500 / t.median * 1000);
    // The full-text rows and search-index entries they queued, written after them as the store's
    // indexer does.
    const double indexing = milliseconds([&] { ws.store->indexQueuedFullText(); });
    std::printf("their %d full-text rows and search-index entries, indexed after them: %.1f ms (%.1f ms per batch)\n",
                batches * 500, indexing, indexing / batches);
}

void BM_UnifiedInbox200(benchmark::State& state) {
    auto& ws = workspace();
    size_t rows = 0;
    for (auto _ : state) {
        auto messages = ws.store->fetchMessages({.folderRole = FolderRole::inbox, .limit = 200});
        // Reported as a counter afterwards: fewer than 200 rows would mean the limit was not
        // reached and the timing covers a shorter list.
        rows = messages.size();
        benchmark::DoNotOptimize(messages);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_UnifiedInbox200)->Unit(benchmark::kMillisecond);

void BM_UnreadCounts(benchmark::State& state) {
    auto& ws = workspace();
    // Declared outside the loop so the counts of the last pass can be reported beside the time.
    MailStore::UnreadCounts counts;
    for (auto _ : state) {
        counts = ws.store->unreadCounts();
        benchmark::DoNotOptimize(counts);
    }
    state.counters["inbox"] = counts.inbox;
    state.counters["totalUnread"] = counts.totalUnread;
    state.counters["starred"] = counts.starred;
}
BENCHMARK(BM_UnreadCounts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench::BenchmarkSession session(argc, argv);
    // Generates the store now, so that its cost does not fall into the first benchmark that asks
    // for it.
    workspace();
    auto& ws = workspace();
    // Comes before the benchmarks, so the sizes are those of the store as generated, without the
    // batches added later.
    printDatabaseSize(ws.directory / "tessary.sqlite");
    session.run();
    compareSearches();
    compareUnreadCounts();
    // Runs after the searches and counts, so its added messages do not change what those measure.
    upsertBatches();
    // The store is closed before its folder is deleted, so the database is not removed under an
    // open connection.
    ws.store->close();
    // With an error code the removal does not throw, so a leftover folder does not turn a finished
    // run into a failure.
    std::error_code ignored;
    std::filesystem::remove_all(ws.directory, ignored);
    return 0;
}
