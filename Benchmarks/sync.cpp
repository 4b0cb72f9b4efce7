// The engine's on-demand loads against the Dovecot rig over TLS, into an empty in-memory store:
// paging in the 10,000-message benchmark inbox with loadOlderMessages (pages of 500, after a folder
// sync of the newest 500), beside the floor of one raw "UID FETCH 1:*" of the same header fields
// plus a bare login for each connection the run opened (the folder sync's and the one the pages
// share); and one body load of a 100 KB message beside a bare connect + TLS + login. Uses a running
// rig or starts and stops one of its own.
#include "BenchReport.h"
#include "Protocols/AsyncSocketTransport.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"

#include "DovecotBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace tessary;

namespace {

// The limit given to the folder sync and to each later page. For 10,000 messages and full pages,
// the sync brings 500 and 19 calls bring the other 9,500, so 20 pages are reported.
constexpr std::int64_t pageSize = 500;
const char* const bodyMailbox = "BenchBodies";

// Filled by main before the mailbox is prepared and the benchmarks run; each Workspace and raw
// client takes its host, login and CA file from here.
bench::DovecotRigValues g_rig;

// Totals over every timed iteration, for the closing lines.
struct Total {
    double seconds = 0;
    double runs = 0;
    void add(double s) {
        seconds += s;
        runs += 1;
    }
    // Gives 0 when nothing was timed instead of dividing by zero; main still checks runs before it
    // prints a ratio.
    double mean() const { return runs > 0 ? seconds / runs : 0; }
};
// The benchmarks add to these while the session runs and main reads them afterwards. A benchmark
// that was not run leaves its total at zero runs, and the closing line that needs it is left out.
Total g_paging;
Total g_rawFetch;
Total g_bareLogin;
Total g_bodyLoad;
// These two hold the values of the last paging iteration, not a mean.
double g_pagesPerRun = 0;
double g_connectionsPerRun = 0;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A store, a vault holding the bench user's password, and an engine over them that counts the
// connections it opens.
struct Workspace {
    // Member order matters: the engine is built over the store and the vault and its factory
    // touches the counter, so all three come before it and outlive it. The factory also captures
    // this, so a Workspace has to stay where it was constructed.
    MailStore store{MailStore::InMemory{}};
    InMemorySecretStore secrets;
    int connections = 0;
    MailSyncEngine engine{store, secrets,
                          MailSyncEngine::Options{.makeIMAPClient = [this](const MailAccount& a, double timeout) {
                              // Counted before the client is constructed, so an attempt whose
                              // constructor throws is still included.
                              ++connections;
                              return std::make_unique<IMAPClient>(a.imapHost, a.imapPort, a.imapSecurity, timeout);
                          }}};
    MailAccount account;

    Workspace() {
        // The factory above gives the client only host, port, security and timeout, so the rig's
        // CA file is set as the transport's default before the engine opens a connection.
        AsyncSocketTransport::setDefaultExtraCAFile(g_rig.caFile);
        // The random id makes each workspace a separate account. Folder and message identifiers
        // are derived from it, so rows from one workspace need new ids before they can go into
        // another.
        account = MailAccount{.id = Uuid::random(),
                              .displayName = "Bench",
                              .emailAddress = "bench@example.com",
                              .username = g_rig.user,
                              .providerId = "custom",
                              .imapHost = g_rig.host,
                              .imapPort = g_rig.port,
                              .imapSecurity = SecurityMode::implicitTLS};
        // The password is filed under the account's id, so this has to follow the assignment
        // above.
        secrets.savePassword(g_rig.password, account.id);
        store.upsertAccount(account);
    }

    // Stores the folder as well as returning it, so the engine is handed a folder whose row
    // already exists.
    MailFolder folder(const std::string& imapName, FolderRole role) {
        MailFolder folder{.id = MailFolder::identifier(account.id, imapName),
                          .accountId = account.id,
                          .imapName = imapName,
                          .displayName = imapName,
                          .delimiter = "/",
                          .role = role};
        store.upsertFolders({folder});
        return folder;
    }
};

void BM_PageInTheWholeInbox(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh workspace for each iteration starts the engine with an empty store and no
        // connections of its own; building it stays outside the timing.
        Workspace workspace;
        MailFolder inbox = workspace.folder("INBOX", FolderRole::inbox);
        auto start = std::chrono::steady_clock::now();
        std::int64_t stored = workspace.engine.syncFolder(inbox, workspace.account, pageSize);
        double pages = 1;
        for (;;) {
            std::int64_t page = workspace.engine.loadOlderMessages(inbox, workspace.account, pageSize);
            // Zero is the only way out of the loop. That last, empty call is part of the measured
            // time but is not counted as a page.
            if (page == 0)
                break;
            stored += page;
            pages += 1;
        }
        double seconds = since(start);
        state.SetIterationTime(seconds);
        g_paging.add(seconds);
        g_pagesPerRun = pages;
        g_connectionsPerRun = workspace.connections;
        // The sync's count plus all pages must add up to the rig's message count, otherwise a run
        // that stopped early would look fast.
        if (static_cast<std::size_t>(stored) != g_rig.messages)
            state.SkipWithError("the inbox was not paged in completely");
    }
}

void BM_FloorRawUIDFetchAll(benchmark::State& state) {
    // Opened once, outside the loop, so the floor measures the fetch alone. Main adds the cost of
    // logins separately.
    bench::RawIMAPClient raw(g_rig);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The second argument repeats the command's tag, which in IMAP begins the server's
        // completion line.
        raw.command(std::string("c UID FETCH 1:* ") + bench::syncHeaderFields, "c ");
        double seconds = since(start);
        state.SetIterationTime(seconds);
        g_rawFetch.add(seconds);
    }
}

void BM_FloorBareLogin(benchmark::State& state) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            // The inner block destroys the client before the clock is read, so an iteration covers
            // opening, logging out and closing.
            bench::RawIMAPClient raw(g_rig, nullptr);
            raw.command("z LOGOUT", "z ");
        }
        double seconds = since(start);
        state.SetIterationTime(seconds);
        g_bareLogin.add(seconds);
    }
}

// A 100 KB message of text and HTML alternatives with a small attachment, filed once.
std::string hundredKilobyteMessage() {
    // Text, HTML and attachment grow by whole lines to at least 40,000, 55,000 and 5,000 bytes,
    // which together make about 100 KB. The attachment line is 38 bytes with its line ending, so
    // 132 of them give 5,016 bytes.
    std::string text, html;
    for (int line = 0; text.size() < 40'000; ++line)
        text += "Line " + std::to_string(line) + " of the quarterly report, with figures and remarks.\r\n";
    for (int row = 0; html.size() < 55'000; ++row)
        html += "<tr><td>Row " + std::to_string(row) + "</td><td>figure</td><td><b>remark</b></td></tr>\r\n";
    std::string attachment;
    for (int i = 0; attachment.size() < 5'000; ++i)
        attachment += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\r\n";
    // Boundary "m" encloses the alternatives and the attachment, and "a" encloses text and HTML.
    // Each generated piece ends in CRLF, which puts the delimiter after it at the start of a line,
    // as MIME requires; "--a--" closes the inner part before the next "--m".
    return "From: Alice <alice@example.com>\r\nTo: Bench <bench@example.com>\r\nSubject: Quarterly report\r\n"
           "Date: Tue, 2 Jan 2024 10:00:00 +0000\r\nMessage-ID: <report-100k@example.com>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
           "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\n" + text +
           "--a\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><table>\r\n" + html +
           "</table></body></html>\r\n--a--\r\n--m\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
           "Content-Disposition: attachment; filename=\"data.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           attachment + "--m--\r\n";
}

void BM_BodyLoad100KB(benchmark::State& state) {
    // The header row and the synced folder are fetched once here and copied into each iteration's
    // workspace, so the timed part loads a body without a folder sync before it.
    std::optional<MailMessage> header;
    MailFolder template_;
    {
        Workspace workspace;
        template_ = workspace.folder(bodyMailbox, FolderRole::custom);
        workspace.engine.syncFolder(template_, workspace.account, 1);
        auto rows = workspace.store.fetchMessages(MailStore::MessageQuery{.folderId = template_.id, .limit = 1});
        if (rows.empty()) {
            state.SkipWithError("no message to load");
            return;
        }
        header = rows.front();
        // Read back from the store to pick up the folder as the sync left it, rather than as it
        // was first created.
        template_ = workspace.store.fetchFolders(workspace.account.id).front();
    }
    std::size_t bodyBytes = 0;
    for (auto _ : state) {
        Workspace workspace;
        MailFolder folder = template_;
        // The ids are rebuilt in order of dependence: the folder's from the new account, then the
        // message's from the new folder and the unchanged UID. With the old ids the rows would
        // belong to the first workspace's account.
        folder.accountId = workspace.account.id;
        folder.id = MailFolder::identifier(workspace.account.id, folder.imapName);
        MailMessage message = *header;
        message.accountId = workspace.account.id;
        message.folderId = folder.id;
        message.id = MailMessage::identifier(folder.id, message.uid);
        workspace.store.upsertFolders({folder});
        workspace.store.upsertMessages({message});
        auto start = std::chrono::steady_clock::now();
        // This engine has opened no connection yet, which is why main sets the result beside a
        // bare connect and login.
        auto loaded = workspace.engine.loadMessageDetail(message.id, workspace.account, folder);
        double seconds = since(start);
        state.SetIterationTime(seconds);
        g_bodyLoad.add(seconds);
        if (!loaded || !loaded->isBodyLoaded) {
            state.SkipWithError("the body was not loaded");
            return;
        }
        // A missing text or HTML body counts as zero bytes; the counter shows the size from the
        // last iteration.
        bodyBytes = loaded->textBody.value_or("").size() + loaded->htmlBody.value_or("").size();
    }
    state.counters["body bytes"] = static_cast<double>(bodyBytes);
}

// Manual time makes the library use the values from SetIterationTime, which keeps workspace setup
// out of the results. The iteration counts are fixed instead of being chosen by the library.
BENCHMARK(BM_PageInTheWholeInbox)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_FloorRawUIDFetchAll)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_FloorBareLogin)->Unit(benchmark::kMillisecond)->Iterations(50)->UseManualTime();
BENCHMARK(BM_BodyLoad100KB)->Unit(benchmark::kMillisecond)->Iterations(50)->UseManualTime();

// Files the 100 KB message into its own mailbox once (the inbox keeps its 10,000).
void prepareBodyMailbox() {
    auto transport = std::make_unique<AsyncSocketTransport>(g_rig.host, g_rig.port, SecurityMode::implicitTLS, 60);
    // Set before connect, because the TLS handshake needs the rig's CA to verify its certificate.
    transport->setExtraCAFile(g_rig.caFile);
    IMAPClient client(std::move(transport), SecurityMode::implicitTLS);
    client.connect();
    client.login(g_rig.user, g_rig.password, false);
    try {
        client.createMailbox(bodyMailbox);
    } catch (const IMAPError&) {
        // already there
    }
    // Appending only to an empty mailbox keeps it at one message when a running rig is used again.
    if (client.examine(bodyMailbox).exists == 0)
        client.appendMessage(bodyMailbox, bytesFromString(hundredKilobyteMessage()), {});
    // Dovecot indexes the benchmark inbox on first use; keep that out of the timings.
    client.examine("INBOX");
    // Search and fetch act on the mailbox examined just before, so INBOX has to be selected first.
    // The headers themselves are dropped.
    client.fetchHeaders(client.searchAllUIDs(0));
    client.logout();
}

} // namespace

int main(int argc, char** argv) {
    bench::BenchmarkSession session(argc, argv);
    bench::DovecotRigScope rig;
    // The rig scope lives until main returns, so the server stays available through the
    // preparation and all benchmarks.
    g_rig = rig.values();
    prepareBodyMailbox();
    session.run();
    if (g_paging.runs > 0 && g_rawFetch.runs > 0 && g_bareLogin.runs > 0) {
        // One fetch plus one login per connection: with a 100 ms fetch, 2 connections and 10 ms
        // logins the floor is 120 ms, and paging in 150 ms gives a ratio of 1.25.
        double floor = g_rawFetch.mean() + g_connectionsPerRun * g_bareLogin.mean();
        std::printf("older mail: %zu inbox messages in %.0f pages of %lld over %.0f connections: %.1f ms; floor raw "
                    "UID FETCH 1:* %.1f ms + %.0f bare logins x %.2f ms = %.1f ms; paging/floor %.2f (goal <= 1.5)\n",
                    g_rig.messages, g_pagesPerRun, static_cast<long long>(pageSize), g_connectionsPerRun,
                    g_paging.mean() * 1e3, g_rawFetch.mean() * 1e3, g_connectionsPerRun, g_bareLogin.mean() * 1e3,
                    floor * 1e3, g_paging.mean() / floor);
    }
    if (g_bodyLoad.runs > 0 && g_bareLogin.runs > 0)
        std::printf("body load of a 100 KB message: %.2f ms; bare connect + TLS + login %.2f ms; difference %.2f ms "
                    "(goal <= 20 ms)\n",
                    g_bodyLoad.mean() * 1e3, g_bareLogin.mean() * 1e3, (g_bodyLoad.mean() - g_bareLogin.mean()) * 1e3);
    return 0;
}
