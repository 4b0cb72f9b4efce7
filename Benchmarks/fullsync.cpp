// The first full account sync against the Dovecot rig: 10,000 inbox messages and five role folders
// of 1,000 each (a mix of sizes), synced into an empty store with the application's per-folder
// limit of 500, beside the floor of a raw client fetching the same header fields of the same
// UIDs (the 500 newest of the inbox, the 300 newest of each role folder) over one connection.
// Then the sized rows: first syncs of 2,000, 20,000 and 100,000 real-looking inbox messages, each
// timed until the store answers a rare-word search (the deferred full-text work counted), run in
// turn with the raw fetch of the same headers, with the process's peak memory at each size.
// Uses a running rig ($TESSARY_RIG_DIR/dovecot) or starts and stops one of its own.
// Options: --sizes=2000,20000 (the sized rows to run; empty for none), --runs=N (at least 5),
// --sized-only (skips the fixed rows).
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

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// --- The sized rows: real-looking mail ---------------------------------------------------------

// Display names as mail clients send them: encoded words in several charsets and both encodings,
// beside plain and quoted ASCII names.
const char* const encodedNames[] = {
    "=?GB2312?B?1cXOsA==?=",
    "=?GB18030?B?zfW3vA==?=",
    "=?UTF-8?B?5p2O5aic?=",
    "=?BIG5?B?s6/AUg==?=",
    "=?UTF-8?Q?=E5=88=98=E6=B4=8B?=",
    "=?ISO-2022-JP?B?GyRCOzNFREJATzobKEI=?=",
    "=?SHIFT_JIS?B?jbKToYnUjnE=?=",
    "=?EUC-JP?B?zuvM2rDsz7o=?=",
    "=?EUC-KR?B?sei5zrz2?=",
    "=?UTF-8?B?67CV7KeA7JiB?=",
    "=?ISO-8859-1?Q?M=FCller=2C_J=FCrgen?=",
    "=?ISO-8859-1?Q?Fran=E7ois_Dupont?=",
    "=?UTF-8?Q?Zo=C3=AB_=C3=86r=C3=B8?=",
    "=?ISO-8859-2?Q?=A3ukasz_W=F3jcik?=",
    "=?KOI8-R?B?5M3J1NLJyiDp18HOz9c=?=",
    "=?WINDOWS-1251?B?zuv84+Ag0ezo8O3u4uA=?=",
    "=?ISO-8859-7?B?w+n+8ePv8iDQ4fDh5Pzw7/Xr7/I=?=",
    "=?WINDOWS-1252?Q?Jos=E9_Mart=EDnez?=",
};
const char* const plainNames[] = {"Alice Johnson", "\"Smith, Robert\"", "Priya Natarajan", "Tom O'Brien",
                                  "\"Chen Wei (Finance)\"", "Maria Garcia", "Noah Williams", "Ops Team"};
const char* const encodedSubjects[] = {
    "=?GB2312?B?vL62yNSky+PGwMnzu+HS6bzN0qo=?=",
    "=?UTF-8?B?6K+35p+l5pS26ZmE5Lu25Lit55qE5ZCI5ZCM6I2J5qGI?=",
    "=?ISO-2022-JP?B?GyRCTWg9NSROQkckQTlnJG8kOyRLJEQkJCRGGyhC?=",
    "=?SHIFT_JIS?B?jKmQz4+RgsyRl5V0?=",
    "=?UTF-8?B?7ZSE66Gc7KCd7Yq4IOydvOyglSDrs4Dqsr0g7JWI64K0?=",
    "=?ISO-8859-1?B?Uul1bmlvbiBkZSBsJ+lxdWlwZSBwcm9kdWl0?=",
    "=?KOI8-R?B?79Teo9Qg2sEg1NLF1MnKIMvXwdLUwcw=?=",
    "=?UTF-8?B?w5xiZXJwcsO8ZnVuZyBkZXIgw4RuZGVydW5nZW4=?=",
    "=?BIG5?B?s/i7+bPmu1Cl5rNmrsm2oQ==?=",
};
const char* const plainSubjects[] = {"Quarterly planning notes", "Invoice for the March order",
                                     "Your build passed", "Agenda for Thursday's review",
                                     "Travel itinerary and hotel booking", "Weekly metrics digest",
                                     "Question about the API rate limits", "Offsite: who is coming?"};
const char* const domains[] = {"example.com", "mail.example.cn", "corp.example.jp", "example.org", "lists.example.net"};
const char* const zones[] = {"+0000", "+0800", "+0900", "-0500", "+0100", "-0800", "+0530"};
const char* const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The word only one message of a set holds, in its subject: the search a synced store must answer.
constexpr const char* rareWord = "Quetzalcoatlus";

int rareMessage(int count) { return count / 2 + 7; }

// A fixed stream of numbers per message, so that every run and both trees see the same mail.
struct MessageDice {
    std::uint64_t state;
    explicit MessageDice(int n) : state(0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(n + 1)) {}
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 11);
    }
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint32_t>(bound)); }
    bool percent(int chance) { return below(100) < chance; }
};

template <typename T, std::size_t N> const T& pick(MessageDice& dice, const T (&table)[N]) {
    return table[dice.below(static_cast<int>(N))];
}

std::string mailbox(MessageDice& dice, int person) {
    std::string address = "person" + std::to_string(person) + "@" + pick(dice, domains);
    switch (dice.below(10)) {
    case 0:
        return address;
    case 1:
    case 2:
    case 3:
        return std::string(pick(dice, plainNames)) + " <" + address + ">";
    default:
        return std::string(pick(dice, encodedNames)) + " <" + address + ">";
    }
}

std::string messageIdOf(int n, int hop) {
    return "<" + std::to_string(n) + "." + std::to_string(hop) + ".CAF" + std::to_string(n * 7919 % 100003) +
           "@mx.example.com>";
}

// One message as a busy inbox holds them: a few trace and signature headers the fetch skips,
// encoded display names and subjects, Cc lists on about 40 %, References chains of 1-12 ids
// folded over lines, and text, alternative or mixed bodies with attachments' part headers.
std::string realLookingMessage(int n, int count) {
    MessageDice dice(n);
    std::ostringstream out;
    out << "Return-Path: <bounce-" << n << "@" << pick(dice, domains) << ">\r\n";
    for (int hop = 0; hop < 2 + dice.below(2); ++hop)
        out << "Received: from mx" << hop << "." << pick(dice, domains) << " (mx" << hop << "." << pick(dice, domains)
            << " [192.0.2." << dice.below(250) << "])\r\n\tby mail.example.com with ESMTPS id " << dice.next()
            << "\r\n\tfor <syncbench@example.com>; Mon, 1 Jan 2024 12:00:00 +0000\r\n";
    out << "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.com; s=sel1;\r\n"
           "\th=from:to:subject:date:message-id; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
           "\tb=dzdVyOfAKCdLXdJOc9G2q8LoXSlEniSbav+yuU4zGeeruD00lszZVoG4ZHRNiYzR\r\n";
    out << "From: " << mailbox(dice, dice.below(400)) << "\r\n";
    out << "To: Sync Bench <syncbench@example.com>";
    for (int extra = dice.below(3); extra > 0; --extra)
        out << ",\r\n " << mailbox(dice, dice.below(400));
    out << "\r\n";
    if (dice.percent(40)) {
        out << "Cc: ";
        int cc = 1 + dice.below(8);
        for (int i = 0; i < cc; ++i)
            out << (i ? ",\r\n " : "") << mailbox(dice, dice.below(400));
        out << "\r\n";
    }
    bool reply = dice.percent(60);
    std::string subject = dice.percent(50) ? std::string(pick(dice, encodedSubjects))
                                           : std::string(pick(dice, plainSubjects)) + " #" + std::to_string(n % 977);
    if (n == rareMessage(count))
        subject += " " + std::string(rareWord);
    out << "Subject: " << (reply ? (dice.percent(20) ? "RE: Fwd: " : "Re: ") : "") << subject << "\r\n";
    // A date of 2024 with its own weekday, as mail clients write them.
    int day = 1 + dice.below(28);
    int month = dice.below(12);
    unsigned weekday =
        std::chrono::weekday(std::chrono::sys_days(std::chrono::year(2024) / (month + 1) / day)).iso_encoding();
    out << "Date: " << weekdays[weekday - 1] << ", " << day << " " << months[month] << " 2024 "
        << 10 + dice.below(10) << ":" << 10 + dice.below(50) << ":" << 10 + dice.below(50) << " " << pick(dice, zones)
        << "\r\n";
    out << "Message-ID: " << messageIdOf(n, 0) << "\r\n";
    if (reply) {
        int chain = 1 + dice.below(12);
        out << "In-Reply-To: " << messageIdOf(n, chain) << "\r\nReferences:";
        for (int hop = chain; hop >= 1; --hop)
            out << (hop == chain ? " " : "\r\n ") << messageIdOf(n, hop);
        out << "\r\n";
    }
    out << "X-Mailer: Bench Mailer 4." << dice.below(9) << "\r\nMIME-Version: 1.0\r\n";
    const std::string text = "Hello,\r\n\r\nThe numbers for this week are in; see the summary below and reply with "
                             "questions before Friday.\r\n\r\nRegards\r\n";
    int kind = dice.below(10);
    if (kind < 4) {
        out << "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" << text;
    } else if (kind < 8) {
        out << "Content-Type: multipart/alternative;\r\n\tboundary=\"alt-" << n << "\"\r\n\r\n--alt-" << n
            << "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n" << text << "--alt-" << n
            << "\r\nContent-Type: text/html; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
               "<html><body><p>Hello,</p><p>The numbers for this week are in.</p></body></html>\r\n--alt-"
            << n << "--\r\n";
    } else {
        out << "Content-Type: multipart/mixed; boundary=\"mix-" << n << "\"\r\n\r\n--mix-" << n
            << "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n" << text;
        for (int part = 1 + dice.below(3); part > 0; --part) {
            bool encodedName = dice.percent(50);
            out << "--mix-" << n << "\r\nContent-Type: application/pdf; name=\""
                << (encodedName ? "=?UTF-8?B?5bm05bqm5oql5ZGKLnBkZg==?=" : "report.pdf")
                << "\"\r\nContent-Disposition: attachment;\r\n\t"
                << (encodedName ? "filename*=UTF-8''%E5%B9%B4%E5%BA%A6%E6%8A%A5%E5%91%8A.pdf" : "filename=\"report.pdf\"")
                << "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
            for (int line = 0; line < 16; ++line)
                out << "JVBERi0xLjQKJcfsj6IKNSAwIG9iago8PC9MZW5ndGggNiAwIFIvRmlsdGVyIC9GbGF0ZURlY29kZT4+\r\n";
        }
        out << "--mix-" << n << "--\r\n";
    }
    return out.str();
}

// The rig's mail folder and its owner.
std::filesystem::path rigMailFolder(struct stat& owner) {
    std::filesystem::path runtime =
        std::filesystem::path(tessary::testing::requireRigValue("dovecot", "CONFIG")).parent_path().parent_path();
    if (::stat((runtime / "mail").c_str(), &owner) != 0)
        throw std::runtime_error("no rig mail folder");
    return runtime / "mail";
}

std::string sizedUser(int count) { return "fullsync" + std::to_string(count); }

// The inbox of the size's own user, written straight into its maildir once per rig.
void fillSizedInbox(int count) {
    struct stat owner{};
    std::filesystem::path home = rigMailFolder(owner) / sizedUser(count);
    std::filesystem::path maildir = home / "Maildir";
    if (std::filesystem::exists(maildir / "filled"))
        return;
    for (const char* sub : {"cur", "new", "tmp"})
        std::filesystem::create_directories(maildir / sub);
    long base = static_cast<long>(std::time(nullptr)) - 200000;
    for (int n = 1; n <= count; ++n) {
        std::string text = realLookingMessage(n, count);
        MessageDice dice(n + 1'000'000);
        std::string flags = std::string(dice.percent(3) ? "F" : "") + (dice.percent(60) ? "S" : "");
        std::string name = std::to_string(base + n) + ".M" + std::to_string(n) + "P1." + sizedUser(count) +
                           ",S=" + std::to_string(text.size()) + ":2," + flags;
        std::ofstream(maildir / "cur" / name, std::ios::binary) << text;
    }
    std::ofstream(maildir / "filled") << "1";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        [[maybe_unused]] int ignored = ::chown(entry.path().c_str(), owner.st_uid, owner.st_gid);
    [[maybe_unused]] int ignored = ::chown(home.c_str(), owner.st_uid, owner.st_gid);
}

// The peak resident size of the process (VmHWM), in MB; resetPeakMemory starts it over from now.
double peakMemoryMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct SizedFigures {
    int count = 0;
    bench::BestAndMedian sync, floor;
    double peakMB = 0;
};

struct SyncTiming {
    double seconds = 0;         // until the search answered
    double fullTextSeconds = 0; // of which after the sync returned
};

// The size's first sync into an empty store, until a rare-word search answers (the full-text rows
// and the search index's queue written).
SyncTiming timedSizedSync(const bench::DovecotRigValues& login, int count) {
    tessary::testing::TemporaryDirectory folder("tessary-bench-fullsync");
    MailStore store(folder / "tessary.sqlite");
    InMemorySecretStore secrets;
    MailAccount account = benchAccount();
    account.emailAddress = login.user + "@example.com";
    account.username = login.user;
    secrets.savePassword(login.password, account.id);
    store.upsertAccount(account);
    MailSyncEngine engine(store, secrets);
    auto start = std::chrono::steady_clock::now();
    engine.syncAccount(account, count);
    auto synced = std::chrono::steady_clock::now();
    // What the store's indexer would do once the writes pause, done now rather than after its pause.
    store.indexQueuedFullText();
    auto found = store.fetchMessages(MailStore::MessageQuery{.searchQuery = rareWord, .limit = 10});
    auto end = std::chrono::steady_clock::now();
    if (found.size() != 1 || found.front().subject.find(rareWord) == std::string::npos)
        throw std::runtime_error("the rare-word search did not find its one message");
    if (store.totalMessageCount() != count)
        throw std::runtime_error("the sync did not store every message of the inbox");
    return {std::chrono::duration<double>(end - start).count(), std::chrono::duration<double>(end - synced).count()};
}

// The floor: one connection of the same kind, the inbox examined and every header fetched with
// one UID FETCH of the same items, read and parsed by nothing.
double timedSizedFloor(const bench::DovecotRigValues& login, int count) {
    auto start = std::chrono::steady_clock::now();
    bench::RawIMAPClient raw(login, "INBOX");
    raw.command("f UID FETCH 1:* " + std::string(bench::syncHeaderFields), "f ");
    raw.command("z LOGOUT", "z ");
    (void)count;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

SizedFigures runSize(const bench::DovecotRigValues& rig, int count, int runs) {
    bench::DovecotRigValues login = rig;
    login.user = sizedUser(count);
    login.password = tessary::testing::requireRigValue("dovecot", "PASSWORD_PREFIX") + login.user;
    fillSizedInbox(count);
    {
        // Dovecot indexes the inbox on first use, and the first runs read the files cold.
        bench::RawIMAPClient warm(login, "INBOX");
        warm.command("w UID FETCH 1:* " + std::string(bench::syncHeaderFields), "w ");
        timedSizedSync(login, count);
    }
    resetPeakMemory();
    std::vector<double> sync, floor;
    for (int run = 0; run < runs; ++run) {
        // In turn, and each first every other run, so that a change of machine speed moves both.
        SyncTiming timing;
        if (run % 2 == 0) {
            floor.push_back(timedSizedFloor(login, count));
            timing = timedSizedSync(login, count);
        } else {
            timing = timedSizedSync(login, count);
            floor.push_back(timedSizedFloor(login, count));
        }
        sync.push_back(timing.seconds);
        std::printf("  %d headers, run %d: sync %.1f ms (of which %.1f ms of full-text work after it returned),"
                    " floor %.1f ms\n",
                    count, run + 1, sync.back() * 1e3, timing.fullTextSeconds * 1e3, floor.back() * 1e3);
        std::fflush(stdout);
    }
    return {count, bench::bestAndMedian(sync), bench::bestAndMedian(floor), peakMemoryMB()};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {2'000, 20'000, 100'000};
    int runs = bench::minimumRepetitions;
    bool sizedOnly = false;
    std::vector<char*> passed;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--sizes=", 8) == 0) {
            sizes.clear();
            std::stringstream list(argv[i] + 8);
            for (std::string size; std::getline(list, size, ',');)
                if (!size.empty())
                    sizes.push_back(std::stoi(size));
        } else if (std::strncmp(argv[i], "--runs=", 7) == 0) {
            runs = std::max(bench::minimumRepetitions, std::atoi(argv[i] + 7));
        } else if (std::strcmp(argv[i], "--sized-only") == 0) {
            sizedOnly = true;
        } else {
            passed.push_back(argv[i]);
        }
    }
    passed.push_back(nullptr);
    int passedCount = static_cast<int>(passed.size()) - 1;
    bench::BenchmarkSession session(passedCount, passed.data());
    bench::DovecotRigScope rig;
    g_login = rig.values();
    g_login.user = user;
    g_login.password = tessary::testing::requireRigValue("dovecot", "PASSWORD_PREFIX") + user;
    AsyncSocketTransport::setDefaultExtraCAFile(g_login.caFile);
    if (!sizedOnly)
        fillMailboxes();
    if (!sizedOnly) {
        // Dovecot indexes the mailboxes on first use; keep that out of the timings.
        bench::RawIMAPClient warm(g_login, nullptr);
        for (const auto& mailbox : mailboxes) {
            warm.command(std::string("w EXAMINE ") + mailbox.name, "w ");
            warm.command(std::string("x UID FETCH 1:* ") + bench::syncHeaderFields, "x ");
        }
    }
    if (!sizedOnly)
        session.run();
    if (g_syncRuns > 0 && g_floorRuns > 0) {
        double sync = g_syncSeconds / g_syncRuns * 1000, floor = g_floorSeconds / g_floorRuns * 1000;
        std::printf("first full sync, limit %d per folder (2,000 headers of 15,000 messages): %.1f ms; raw fetch "
                    "floor of the same UIDs %.1f ms; sync/floor %.2f (goal <= 1.5)\n",
                    perFolderLimit, sync, floor, sync / floor);
    }
    std::vector<SizedFigures> figures;
    for (int count : sizes) {
        std::printf("first full sync of %d real-looking inbox messages, %d runs each in turn with the floor:\n", count, runs);
        std::printf("  machine load (1, 5, 15 min) before: %s\n", bench::loadAverage().c_str());
        std::fflush(stdout);
        figures.push_back(runSize(g_login, count, runs));
    }
    for (const SizedFigures& f : figures)
        std::printf("first full sync, %d headers, until a rare-word search answers: best %.1f ms, median %.1f ms;"
                    " raw fetch floor best %.1f ms, median %.1f ms; sync/floor best %.2f, median %.2f (goal <= 1.5);"
                    " peak memory %.1f MB\n",
                    f.count, f.sync.best * 1e3, f.sync.median * 1e3, f.floor.best * 1e3, f.floor.median * 1e3,
                    f.sync.best / f.floor.best, f.sync.median / f.floor.median, f.peakMB);
    return 0;
}
