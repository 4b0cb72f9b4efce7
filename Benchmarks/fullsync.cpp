// The first full account sync against the Dovecot rig: 10,000 inbox messages and five role folders
// of 1,000 each (a mix of sizes), synced into an empty store with the application's per-folder
// limit of 500, beside the floor of a raw client fetching the same header fields of the same
// UIDs (the 500 newest of the inbox, the 300 newest of each role folder) over one connection.
// Uses a running rig ($TESSARY_RIG_DIR/dovecot) or starts and stops one of its own.
#include "BenchReport.h"
#include "Protocols/AsyncSocketTransport.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"

#include "DovecotBench.h"
#include "MailModelBuilders.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace tessary;

namespace {

constexpr int perFolderLimit = 500;
constexpr int inboxMessages = 10'000;
constexpr int roleFolderMessages = 1'000;
const char* const user = "syncbench";

struct Mailbox {
    const char* name;    // as listed
    const char* maildir; // its folder under Maildir
    int messages;
    int window; // how many of the newest a first sync with the limit fetches
};
const Mailbox mailboxes[] = {
    {"INBOX", "", inboxMessages, perFolderLimit},   {"Sent", ".Sent", roleFolderMessages, 300},
    {"Drafts", ".Drafts", roleFolderMessages, 300}, {"Archive", ".Archive", roleFolderMessages, 300},
    {"Trash", ".Trash", roleFolderMessages, 300},   {"Junk", ".Junk", roleFolderMessages, 300},
};

bench::DovecotRigValues g_login;
double g_syncSeconds = 0, g_floorSeconds = 0;
int g_syncRuns = 0, g_floorRuns = 0;

// One message of a realistic mix: mostly short notes, some longer letters with a quoted thread,
// and every tenth with an attachment.
std::string messageText(const std::string& folder, int n) {
    std::string id = "<" + folder + "-" + std::to_string(n) + "@bench.example.com>";
    std::string text = "From: Sender " + std::to_string(n % 97) + " <sender" + std::to_string(n % 97) + "@example.com>\r\n"
                       "To: Sync Bench <syncbench@example.com>\r\n" +
                       (n % 3 == 0 ? std::string("Cc: Team <team@example.com>, Ops <ops@example.com>\r\n") : "") +
                       "Subject: " + (n % 4 == 0 ? "Re: " : "") + "Quarterly planning notes, part " + std::to_string(n) +
                       "\r\nDate: Mon, 1 Jan 2024 12:00:00 +0000\r\nMessage-ID: " + id + "\r\n";
    if (n % 4 == 0)
        text += "In-Reply-To: <" + folder + "-" + std::to_string(n - 1) + "@bench.example.com>\r\nReferences: <" +
                folder + "-" + std::to_string(n - 1) + "@bench.example.com>\r\n";
    std::string body;
    int repeat = n % 10 == 0 ? 0 : n % 3 == 0 ? 60 : 4;
    for (int i = 0; i < repeat; ++i)
        body += "The numbers for this quarter are in; see the summary below and reply with questions.\r\n";
    if (n % 10 == 0) {
        std::string attachment;
        for (int i = 0; i < 600; ++i)
            attachment += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0NTY3\r\n";
        text += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                "Content-Type: text/plain; charset=utf-8\r\n\r\nSee the attached report.\r\n--b\r\n"
                "Content-Type: application/pdf; name=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                attachment + "--b--\r\n";
    } else {
        text += "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body;
    }
    return text;
}

// Writes the mailboxes straight into the user's maildir once per rig (Dovecot indexes them on
// first use), owned like the rig's other mail.
void fillMailboxes() {
    std::filesystem::path runtime =
        std::filesystem::path(tessary::testing::requireRigValue("dovecot", "CONFIG")).parent_path().parent_path();
    std::filesystem::path maildir = runtime / "mail" / user / "Maildir";
    struct stat owner{};
    if (::stat((runtime / "mail").c_str(), &owner) != 0)
        throw std::runtime_error("no rig mail folder");
    if (std::filesystem::exists(maildir / "filled"))
        return;
    long base = static_cast<long>(std::time(nullptr)) - 100000;
    for (const auto& mailbox : mailboxes) {
        std::filesystem::path folder = maildir / mailbox.maildir;
        for (const char* sub : {"cur", "new", "tmp"})
            std::filesystem::create_directories(folder / sub);
        for (int n = 1; n <= mailbox.messages; ++n) {
            std::string text = messageText(mailbox.name, n);
            std::string name = std::to_string(base + n) + ".M" + std::to_string(n) + "P1.syncbench,S=" +
                               std::to_string(text.size()) + ":2," + (n % 2 == 0 ? "S" : "");
            std::ofstream(folder / "cur" / name, std::ios::binary) << text;
        }
    }
    std::ofstream(maildir / "filled") << "1";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime / "mail" / user))
        [[maybe_unused]] int ignored = ::chown(entry.path().c_str(), owner.st_uid, owner.st_gid);
    [[maybe_unused]] int ignored = ::chown((runtime / "mail" / user).c_str(), owner.st_uid, owner.st_gid);
}

MailAccount benchAccount() {
    MailAccount account = tessary::testing::makeAccount(1);
    account.emailAddress = std::string(user) + "@example.com";
    account.username = user;
    account.imapHost = "localhost";
    account.imapPort = g_login.port;
    account.imapSecurity = SecurityMode::implicitTLS;
    return account;
}

void BM_FirstFullSync(benchmark::State& state) {
    std::int64_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tessary::testing::TemporaryDirectory folder("tessary-bench-sync");
        {
            MailStore store(folder / "tessary.sqlite");
            InMemorySecretStore secrets;
            MailAccount account = benchAccount();
            secrets.savePassword(g_login.password, account.id);
            store.upsertAccount(account);
            MailSyncEngine engine(store, secrets);
            state.ResumeTiming();
            auto start = std::chrono::steady_clock::now();
            auto outcome = engine.syncAccount(account, perFolderLimit);
            g_syncSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++g_syncRuns;
            state.PauseTiming();
            stored = store.totalMessageCount();
            benchmark::DoNotOptimize(outcome);
        }
        state.ResumeTiming();
    }
    state.counters["messages stored"] = static_cast<double>(stored);
    if (stored != 2000)
        state.SkipWithError("the sync did not store the 500 + 5 x 300 newest messages");
}

// The floor: one connection, each mailbox examined and its window fetched with one UID FETCH.
void BM_FloorRawFetchOfTheSameUIDs(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bench::RawIMAPClient raw(g_login, nullptr);
        bytes = 0;
        int tag = 0;
        for (const auto& mailbox : mailboxes) {
            raw.command("e" + std::to_string(tag) + " EXAMINE " + mailbox.name, "e" + std::to_string(tag) + " ");
            std::string range = std::to_string(mailbox.messages - mailbox.window + 1) + ":" + std::to_string(mailbox.messages);
            bytes += raw.command("f" + std::to_string(tag) + " UID FETCH " + range + " " + bench::syncHeaderFields,
                                 "f" + std::to_string(tag) + " ");
            ++tag;
        }
        g_floorSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++g_floorRuns;
    }
    state.counters["reply bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_FirstFullSync)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_FloorRawFetchOfTheSameUIDs)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    bench::BenchmarkSession session(argc, argv);
    bench::DovecotRigScope rig;
    g_login = rig.values();
    g_login.user = user;
    g_login.password = tessary::testing::requireRigValue("dovecot", "PASSWORD_PREFIX") + user;
    AsyncSocketTransport::setDefaultExtraCAFile(g_login.caFile);
    fillMailboxes();
    {
        // Dovecot indexes the mailboxes on first use; keep that out of the timings.
        bench::RawIMAPClient warm(g_login, nullptr);
        for (const auto& mailbox : mailboxes) {
            warm.command(std::string("w EXAMINE ") + mailbox.name, "w ");
            warm.command(std::string("x UID FETCH 1:* ") + bench::syncHeaderFields, "x ");
        }
    }
    session.run();
    if (g_syncRuns > 0 && g_floorRuns > 0) {
        double sync = g_syncSeconds / g_syncRuns * 1000, floor = g_floorSeconds / g_floorRuns * 1000;
        std::printf("first full sync, limit %d per folder (2,000 headers of 15,000 messages): %.1f ms; raw fetch "
                    "floor of the same UIDs %.1f ms; sync/floor %.2f (goal <= 1.5)\n",
                    perFolderLimit, sync, floor, sync / floor);
    }
    return 0;
}
