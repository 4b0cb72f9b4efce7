// The mail database at the size of a busy user: 100,000 messages over 4 accounts. Measures a
// 500-message header batch, the unified inbox list, a two-word search and the badge counts.
#include "MailModelBuilders.h"
#include "Platform/Files.h"
#include "Storage/MailStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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

void BM_TwoWordSearch(benchmark::State& state) {
    auto& ws = workspace();
    size_t rows = 0;
    for (auto _ : state) {
        auto messages = ws.store->fetchMessages({.searchQuery = "budget review", .limit = 200});
        rows = messages.size();
        benchmark::DoNotOptimize(messages);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_TwoWordSearch)->Unit(benchmark::kMillisecond);

// Two words that few messages hold: the search reads the whole table.
void BM_TwoWordSearchRare(benchmark::State& state) {
    auto& ws = workspace();
    size_t rows = 0;
    for (auto _ : state) {
        auto messages = ws.store->fetchMessages({.searchQuery = "customer #4242", .limit = 200});
        rows = messages.size();
        benchmark::DoNotOptimize(messages);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_TwoWordSearchRare)->Unit(benchmark::kMillisecond);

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& ws = workspace();
    ws.store->close();
    std::error_code ignored;
    std::filesystem::remove_all(ws.directory, ignored);
    return 0;
}
