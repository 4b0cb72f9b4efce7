// tessary-mcp over a store of 100,000 messages in 4 accounts: the time from launch to the answers
// of initialize, tools/list and one search_messages call under the SDK client, beside a server
// that only answers initialize (the client's own start-up), and the best, median and 99th-percentile
// latency over 100 calls each of list_messages, search_messages, the unread mail of every folder,
// an is:unread search and list_todo_emails (about 1,600 messages carry a label, note or snooze time),
// and the lists again once the newest inbox message carries a note of 11 MiB.
#include "BenchReport.h"
#include "MCP/TessaryMCPHandler.h"
#include "Platform/Files.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"

#include "MailModelBuilders.h"
#include "TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tessary;

constexpr int accountCount = 4;
constexpr int storedMessages = 100'000;
constexpr int calls = 100;

const char* const words[] = {"budget", "review", "meeting", "invoice", "project", "launch", "weekly", "report",
                             "holiday", "travel", "design", "update", "contract", "team", "feedback", "plan"};

// The generator has a fixed seed, and texts, folders and flags all draw from it, so one more or
// one fewer draw anywhere shifts the data that follows and makes the figures incomparable with
// earlier runs.
void fillStore(MailStore& store) {
    std::mt19937 random(42);
    auto word = [&] { return std::string(words[random() % std::size(words)]); };
    std::vector<std::vector<MailFolder>> folders;
    for (int a = 0; a < accountCount; ++a) {
        MailAccount account = testing::makeAccount(a + 1, a);
        store.upsertAccount(account);
        std::vector<MailFolder> own = {testing::makeFolder(account, "INBOX", FolderRole::inbox),
                                       testing::makeFolder(account, "Archive", FolderRole::archive),
                                       testing::makeFolder(account, "Sent", FolderRole::sent)};
        store.upsertFolders(own);
        // The index in folders is the account number, and within each entry 0 is the inbox, 1 the
        // archive and 2 the sent folder. The message loop below relies on that order.
        folders.push_back(own);
    }
    std::vector<MailMessage> batch;
    std::vector<std::string> ids;
    for (int serial = 0; serial < storedMessages; ++serial) {
        // Accounts take turns by serial, so each gets 25,000 messages; serial 6 goes to the
        // account at index 2. Seven draws in ten pick the inbox, and the rest split evenly between
        // archive and sent.
        const MailFolder& folder = folders[serial % accountCount][random() % 10 < 7 ? 0 : random() % 2 + 1];
        // Serial makes the UID (from 1, never 0), the subject and the message id unique over the
        // whole store. Dates rise by one minute per serial, so the highest serial is the newest
        // message.
        MailMessage message = testing::makeMessage(folder, static_cast<std::uint32_t>(serial + 1),
                                                   word() + " " + word() + " " + word() + " #" + std::to_string(serial),
                                                   "<m" + std::to_string(serial) + "@bench.example>",
                                                   1'600'000'000.0 + serial * 60.0);
        message.snippet = word() + " " + word() + " " + word() + " " + word();
        message.isRead = random() % 4 != 0;
        // The id has to be copied out before the message is moved into the batch. The vector ends
        // up in serial order, which the marking pass uses as its index.
        ids.push_back(message.id);
        batch.push_back(std::move(message));
        if (batch.size() == 1000) {
            store.upsertMessages(batch);
            batch.clear();
        }
    }
    // Flushes whatever is left below a full batch. With 100,000 messages in batches of 1000
    // nothing is left, and the call gets an empty vector; it matters once the count is no multiple
    // of 1000.
    store.upsertMessages(batch);
    // The to-do marks, spread over every folder: a label on one message of 100, a note on one of 250
    // and a snooze time on one of 500.
    const MailLabelColor labels[] = {MailLabelColor::red, MailLabelColor::orange, MailLabelColor::blue};
    // The three remainders differ modulo 50 (7, 11 and 13), so no message gets two marks: 1000
    // labels, 400 notes and 200 snooze times make 1,600 marked messages.
    for (int serial = 0; serial < storedMessages; ++serial) {
        const std::string& id = ids[static_cast<std::size_t>(serial)];
        // Successive labelled serials are 100 apart, which moves the index by one: 7 gives 1
        // (orange), 107 gives 2 (blue), 207 gives 0 (red).
        if (serial % 100 == 7)
            store.setMessageLabel(id, labels[serial % std::size(labels)]);
        if (serial % 250 == 11)
            store.setMessageNote(id, "follow up " + word());
        if (serial % 500 == 13)
            store.setMessageSnooze(id, Date::fromSecondsSince1970(1'700'000'000.0 + serial * 30.0));
    }
    // The store as it stands once a sync is over: every full-text row and search-index entry written.
    store.indexQueuedFullText();
    // Done last, so that the timed reads do not start with a write-ahead log still full of the
    // seeding.
    store.checkpointWAL();
}

// Nearest rank by rounding, with no interpolation. For 100 values the median is index 50 (49.5 +
// 0.5), and 0.99 gives 98.51, so index 98, the second slowest. The vector is taken by value
// because it gets sorted. It must not be empty, since size() - 1 would wrap around.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Sends one request line to the handler in this process, so neither a pipe nor a process start is
// in the figure. There is no warm-up: the first call counts like the others. A failed answer ends
// this measurement with a message in place of figures, and the caller goes on with the next one.
void latency(TessaryMCPHandler& handler, const char* label, const std::string& line) {
    std::vector<double> milliseconds;
    for (int i = 0; i < calls; ++i) {
        auto started = std::chrono::steady_clock::now();
        std::optional<std::string> response = handler.handleLine(line);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        // The check comes after the clock is read, so searching the answer costs nothing in the
        // figure. It looks for the exact text, so it depends on the answer being written without a
        // space after the colon.
        if (!response || response->find("\"isError\":false") == std::string::npos) {
            std::printf("%s failed: %s\n", label, response ? response->c_str() : "(no answer)");
            return;
        }
    }
    std::printf("%-38s best %7.3f ms   median %7.3f ms   p99 %7.3f ms   (%d calls)\n", label,
                *std::min_element(milliseconds.begin(), milliseconds.end()), percentile(milliseconds, 0.5),
                percentile(milliseconds, 0.99), calls);
}

// Milliseconds of each run the launch client printed.
std::vector<double> launchRuns(const std::string& node, const std::string& sdkDir, const char* mode,
                               const std::string& command, const std::filesystem::path& dataDirectory, int runs) {
    // The variable is set as a prefix of the command, so only the client and what it starts see
    // it, not this process. The paths are quoted here, but the command goes in as it stands: a
    // caller whose program path may hold spaces adds its own quotes.
    std::string shell = "TESSARY_STORAGE_DIR='" + dataDirectory.string() + "' '" + node + "' '" +
                        TESSARY_MCP_LAUNCH_CLIENT + "' '" + sdkDir + "' " + std::to_string(runs) + " " + mode + " " +
                        command;
    std::vector<double> result;
    // A failed popen and a client that prints nothing both leave the result empty, which main
    // reads as a client that did not run. The client has to print one number per line, since atof
    // turns other text into 0.
    if (FILE* pipe = ::popen(shell.c_str(), "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, pipe))
            result.push_back(std::atof(line));
        ::pclose(pipe);
    }
    return result;
}

} // namespace

int main() {
    tessary::bench::MachineLoad load;
    std::filesystem::path directory = files::makeUniqueTemporaryDirectory("tessary-bench-mcp");
    {
        // The inner block closes the store before the launched programs are given the same
        // directory as their storage.
        MailStore store(directory / "tessary.sqlite");
        fillStore(store);
        std::printf("store: %d messages over %d accounts\n", store.totalMessageCount(), accountCount);

        // Declared between the store and the handler, which is built from both. Locals are
        // destroyed in reverse order, so the handler goes first.
        InMemorySecretStore secrets;
        TessaryMCPHandler handler(store, secrets);
        latency(handler, "list_messages (limit 50)",
                R"({"id":1,"method":"tools/call","params":{"name":"list_messages","arguments":{"limit":50}}})");
        latency(handler, "list_messages all (limit 50)",
                R"({"id":1,"method":"tools/call","params":{"name":"list_messages","arguments":{"folder_role":"all","limit":50}}})");
        latency(handler, "search_messages (limit 50)",
                R"({"id":1,"method":"tools/call","params":{"name":"search_messages","arguments":{"query":"budget review","limit":50}}})");
        latency(handler, "search_messages (default 20)",
                R"({"id":1,"method":"tools/call","params":{"name":"search_messages","arguments":{"query":"budget review"}}})");
        latency(handler, "list_messages unread, all (limit 50)",
                R"({"id":1,"method":"tools/call","params":{"name":"list_messages","arguments":{"folder_role":"all","unread_only":true,"limit":50}}})");
        latency(handler, "search_messages is:unread (limit 50)",
                R"({"id":1,"method":"tools/call","params":{"name":"search_messages","arguments":{"query":"is:unread","limit":50}}})");
        latency(handler, "list_todo_emails (default 30)",
                R"({"id":1,"method":"tools/call","params":{"name":"list_todo_emails","arguments":{}}})");

        // One private note of 11 MiB on the newest inbox message, so on the first page of the
        // lists: a list reads only the beginning of a note (goal: median <= 2 ms).
        std::vector<MailMessage> newest =
            store.fetchMessages(MailStore::MessageQuery{.folderRole = FolderRole::inbox, .limit = 1});
        std::string hugeNote;
        // The length is checked before each append, so the note ends less than one sentence above
        // 11 MiB.
        while (hugeNote.size() < 11 * 1024 * 1024)
            hugeNote += "follow up with the team on the contract review before the launch; ";
        store.setMessageNote(newest.front().id, hugeNote);
        // Repeats the two closing steps of fillStore, so that the indexing of the big note is not
        // left to the timed calls.
        store.indexQueuedFullText();
        store.checkpointWAL();
        // These three requests are the same lines as before the note was set, so a difference from
        // the earlier figures shows what the note costs.
        latency(handler, "list_messages (limit 50), 11 MiB note",
                R"({"id":1,"method":"tools/call","params":{"name":"list_messages","arguments":{"limit":50}}})");
        latency(handler, "list_messages all (limit 50), 11 MiB note",
                R"({"id":1,"method":"tools/call","params":{"name":"list_messages","arguments":{"folder_role":"all","limit":50}}})");
        latency(handler, "list_todo_emails (default 30), 11 MiB note",
                R"({"id":1,"method":"tools/call","params":{"name":"list_todo_emails","arguments":{}}})");
    }

    // The SDK from the test rig's folder in the build tree, installed there when it is missing.
    std::string rig = std::string(TESSARY_BINARY_DIR) + "/rigs/mcp-sdk";
    // The rig's script runs only when no SDK folder is known yet. If it fails, the launch part is
    // left out and the exit code stays 0, because the latency figures above are already printed
    // and valid.
    if (!testing::rigValue("mcp-sdk", "SDK_DIR") &&
        std::system(("'" + std::string(TESSARY_SOURCE_DIR) + "/scripts/rigs/mcp-sdk' start '" + rig + "' >/dev/null").c_str()) != 0) {
        std::printf("launch: skipped (no node and npm for the SDK client)\n");
        return 0;
    }
    std::string node = testing::requireRigValue("mcp-sdk", "NODE");
    std::string sdkDir = testing::requireRigValue("mcp-sdk", "SDK_DIR");
    // The reference server: a shell loop that answers the client's initialize (request id 0).
    std::filesystem::path reference = directory / "initialize-only.sh";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is made executable and started. After its one answer the script keeps reading with
    // cat, which holds the server open until the client closes the pipe.
    std::ofstream(reference)
        << "#!/bin/sh\nread line\n"
           "printf '%s\\n' '{\"jsonrpc\":\"2.0\",\"id\":0,\"result\":{\"protocolVersion\":\"2024-11-05\","
           "\"capabilities\":{\"tools\":{}},\"serverInfo\":{\"name\":\"reference\",\"version\":\"1\"}}}'\n"
           "cat >/dev/null\n";
    std::filesystem::permissions(reference, std::filesystem::perms::owner_all);
    constexpr int runs = 15;
    std::vector<double> baseline = launchRuns(node, sdkDir, "initialize", reference.string(), directory, runs);
    // The inner single quotes belong to the command text, because launchRuns does not quote it.
    std::vector<double> full = launchRuns(node, sdkDir, "full", std::string("'") + TESSARY_MCP_PROGRAM + "'", directory, runs);
    if (baseline.empty() || full.empty()) {
        std::printf("launch: the SDK client did not run\n");
        return 1;
    }
    double baseBest = *std::min_element(baseline.begin(), baseline.end());
    double fullBest = *std::min_element(full.begin(), full.end());
    std::printf("launch, initialize-only reference:  best %7.2f ms   median %7.2f ms   (%zu runs)\n", baseBest,
                percentile(baseline, 0.5), baseline.size());
    std::printf("launch to initialize + tools/list + search_messages:  best %7.2f ms   median %7.2f ms\n", fullBest,
                percentile(full, 0.5));
    // Each difference is taken between the two sets as a whole, not run by run. With bests of 150
    // ms and 175 ms it prints 25 ms; noise larger than the real cost could even make it negative.
    std::printf("beyond the SDK client's own start-up:  best %7.2f ms   median %7.2f ms   (goal <= 30 ms)\n",
                fullBest - baseBest, percentile(full, 0.5) - percentile(baseline, 0.5));
    // Has to wait until both series of launches are over, since the store and the reference script
    // lie in this folder.
    std::filesystem::remove_all(directory);
    return 0;
}
