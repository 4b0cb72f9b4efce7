// The mail database at the size of a busy user: 100,000 messages over 4 accounts. Measures a
// 500-message header batch, the unified inbox list, searches and the badge counts; each search is
// timed through the search index and by the row-by-row scan on the same store.
#include "MailModelBuilders.h"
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

constexpr int accountCount = 4;
constexpr int storedMessages = 100'000;

const char* const words[] = {"budget", "review",  "meeting",  "invoice", "project", "launch",   "weekly",
                             "report", "holiday", "travel",   "design",  "update",  "contract", "quarterly",
                             "team",   "lunch",   "feedback", "release", "plan",    "customer"};

struct Workspace {
    std::filesystem::path directory;
    std::unique_ptr<MailStore> store;
    std::vector<MailAccount> accounts;
    std::vector<std::vector<MailFolder>> folders; // per account: inbox, archive, sent, trash, custom
    std::uint32_t nextUID = 1'000'000;
};

MailMessage generatedMessage(std::mt19937& random, const MailFolder& folder, std::uint32_t uid, int serial,
                             bool withBody) {
    auto word = [&] { return std::string(words[random() % std::size(words)]); };
    std::string subject = word() + " " + word() + " " + word() + " #" + std::to_string(serial);
    MailMessage message = testing::makeMessage(folder, uid, subject, "<m" + std::to_string(serial) + "@bench.example>",
                                               1'600'000'000.0 + serial * 60.0);
    int sender = static_cast<int>(random() % 500);
    message.from = EmailAddress{.name = "Sender " + std::to_string(sender),
                                .address = "sender" + std::to_string(sender) + "@example.com"}
                       .normalized();
    message.to = {EmailAddress{.name = "Me", .address = "me@example.com"}.normalized()};
    message.snippet = word() + " " + word() + " " + word() + " " + word() + " " + word() + " " + word();
    message.isRead = random() % 4 != 0;
    message.isStarred = random() % 30 == 0;
    message.size = 2000 + static_cast<int>(random() % 50'000);
    if (withBody) {
        std::string body;
        for (int i = 0; i < 150; ++i)
            body += word() + " ";
        message.textBody = body;
        message.isBodyLoaded = true;
    }
    return message;
}

Workspace& workspace() {
    static Workspace* shared = [] {
        auto* ws = new Workspace;
        ws->directory = files::makeUniqueTemporaryDirectory("tessary-bench-store");
        ws->store = std::make_unique<MailStore>(ws->directory / "tessary.sqlite");
        std::mt19937 random(42);
        for (int a = 0; a < accountCount; ++a) {
            MailAccount account = testing::makeAccount(a + 1, a);
            ws->store->upsertAccount(account);
            std::vector<MailFolder> folders;
            for (auto [name, role] :
                 {std::pair{"INBOX", FolderRole::inbox}, std::pair{"Archive", FolderRole::archive},
                  std::pair{"Sent", FolderRole::sent}, std::pair{"Trash", FolderRole::trash},
                  std::pair{"Projects", FolderRole::custom}})
                folders.push_back(testing::makeFolder(account, name, role));
            ws->store->upsertFolders(folders);
            ws->accounts.push_back(account);
            ws->folders.push_back(folders);
        }
        std::vector<MailMessage> batch;
        std::uint32_t uid = 1;
        for (int serial = 0; serial < storedMessages; ++serial, ++uid) {
            int a = serial % accountCount;
            int pick = static_cast<int>(random() % 100);
            int folder = pick < 60 ? 0 : pick < 75 ? 1 : pick < 85 ? 2 : pick < 90 ? 3 : 4;
            auto message = generatedMessage(random, ws->folders[a][folder], uid, serial, random() % 5 == 0);
            // Some archive rows are copies of an inbox message (same Message-ID).
            if (folder == 1 && serial > 100 && random() % 2 == 0)
                message.messageIdHeader =
                    "<m" + std::to_string(serial - 4 * (1 + random() % 20)) + "@bench.example>";
            batch.push_back(std::move(message));
            if (batch.size() == 1000) {
                ws->store->upsertMessages(batch);
                batch.clear();
            }
        }
        ws->store->upsertMessages(batch);
        ws->store->checkpointWAL();
        std::printf("generated store: %d messages over %d accounts, %.1f MB\n",
                    ws->store->totalMessageCount(), accountCount,
                    static_cast<double>(std::filesystem::file_size(ws->directory / "tessary.sqlite")) / 1e6);
        return ws;
    }();
    return *shared;
}

void BM_UpsertHeaderBatch(benchmark::State& state) {
    auto& ws = workspace();
    std::mt19937 random(7);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<MailMessage> batch;
        for (int i = 0; i < 500; ++i) {
            std::uint32_t uid = ws.nextUID++;
            batch.push_back(generatedMessage(random, ws.folders[i % accountCount][0], uid,
                                             static_cast<int>(storedMessages + uid), false));
        }
        state.ResumeTiming();
        ws.store->upsertMessages(batch);
    }
    state.SetItemsProcessed(state.iterations() * 500);
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 500), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UpsertHeaderBatch)->Unit(benchmark::kMillisecond)->Iterations(10);

// The size of the database file and the part of it the search index takes (SQLite's dbstat).
void printDatabaseSize(const std::filesystem::path& file) {
    double total = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    double index = 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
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

double milliseconds(const std::function<void()>& run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Timings {
    double best = 0;
    double median = 0;
};

Timings summary(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

// Runs the old and the new way in turn on the same store, `repeats` times each, and prints best,
// median and the ratio of the medians, and whether both gave the same messages.
void compareSearch(const char* name, const MailStore::MessageQuery& query, int repeats = 9) {
    auto& ws = workspace();
    std::vector<double> scan, indexed;
    std::vector<MailMessage> byScan, byIndex;
    for (int i = 0; i < repeats; ++i) {
        scan.push_back(milliseconds([&] { byScan = ws.store->fetchMessagesByScan(query); }));
        indexed.push_back(milliseconds([&] { byIndex = ws.store->fetchMessages(query); }));
    }
    auto old = summary(scan), now = summary(indexed);
    std::printf("%-34s %4zu rows  scan best %7.2f median %7.2f ms | index best %6.2f median %6.2f ms | "
                "%5.1fx  %s\n",
                name, byIndex.size(), old.best, old.median, now.best, now.median, old.median / now.median,
                byScan == byIndex ? "same messages" : "DIFFERENT MESSAGES");
}

void compareSearches() {
    std::printf("searches over %d messages, %s:\n", storedMessages, "each way run in turn 9 times");
    compareSearch("common two words \"budget review\"", {.searchQuery = "budget review", .limit = 200});
    compareSearch("rare two words \"customer #4242\"", {.searchQuery = "customer #4242", .limit = 200});
    compareSearch("rare word \"#42424\"", {.searchQuery = "#42424", .limit = 200});
    compareSearch("sender \"from:sender123@\"", {.searchQuery = "from:sender123@", .limit = 200});
    compareSearch("mixed case \"QUARTERLY Contract\"", {.searchQuery = "QUARTERLY Contract", .limit = 200});
    compareSearch("wildcard \"hol_day #4%2\"", {.searchQuery = "hol_day #4%2", .limit = 200});
    compareSearch("inbox rare \"subject:#1234\"",
                  {.folderRole = FolderRole::inbox, .searchQuery = "subject:#1234", .limit = 200});
    compareSearch("short word \"#9\" (scan only)", {.searchQuery = "#9", .limit = 200});
}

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
        times.push_back(milliseconds([&] { ws.store->upsertMessages(batch); }));
    }
    auto t = summary(times);
    std::printf("500-header batches (%d): best %.1f ms (%.0f messages/s), median %.1f ms (%.0f messages/s)\n",
                batches, t.best, 500 / t.best * 1000, t.median, 500 / t.median * 1000);
}

void BM_UnifiedInbox200(benchmark::State& state) {
    auto& ws = workspace();
    size_t rows = 0;
    for (auto _ : state) {
        auto messages = ws.store->fetchMessages({.folderRole = FolderRole::inbox, .limit = 200});
        rows = messages.size();
        benchmark::DoNotOptimize(messages);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_UnifiedInbox200)->Unit(benchmark::kMillisecond);

void BM_UnreadCounts(benchmark::State& state) {
    auto& ws = workspace();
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
    benchmark::Initialize(&argc, argv);
    workspace();
    auto& ws = workspace();
    printDatabaseSize(ws.directory / "tessary.sqlite");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compareSearches();
    compareUnreadCounts();
    upsertBatches();
    ws.store->close();
    std::error_code ignored;
    std::filesystem::remove_all(ws.directory, ignored);
    return 0;
}
