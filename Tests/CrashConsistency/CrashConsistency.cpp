// Kills a store writer with SIGKILL at random moments and checks what survives: the database's
// integrity, every change the writer acknowledged, and every folder's counters against its rows.
//
//   tessary-crash-test [--cycles N] [--seed S]
//
// The writer (this program again, with --writer) applies upserts, flag changes, moves and deletes,
// among them moves of dozens of rows at once, long enough for a kill to land inside one: a move
// that is not one transaction leaves some of its rows moved and the counters behind.
// Before each change it appends the change's expected effect and an intent mark to a log, after
// the store call returns an acknowledgement, each fsynced. After the kill the checker reopens the
// store and compares the rows with the state before the cycle plus every acknowledged effect; the
// one change in flight may have committed whole or not at all.
#include "Storage/MailStore.h"

#include "MailModelBuilders.h"
#include "Platform/Files.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs one program in two roles that share nothing but a database file and a log file. The checker
// seeds the database, then in each cycle notes the rows, starts a writer, kills it, and rebuilds
// from the log what the rows should be. The writer keeps its own model of the rows, so that it can
// log a change's outcome before asking the store for it. Effects are whole end states of rows,
// which lets both roles apply them with the same function. Failures are added up over all cycles
// and decide the exit status.
extern char** environ;

namespace tessary::crash {
namespace {

using testing::makeAccount;
using testing::makeFolder;
using testing::makeMessage;

// What the checker compares of one message.
struct RowState {
    std::string folderId;
    bool isRead = false;
    bool isStarred = false;
    bool operator==(const RowState&) const = default;
};
using State = std::map<std::string, RowState>;
// One change's effect: a message's state afterwards, or std::nullopt when it is deleted.
using Effects = std::map<std::string, std::optional<RowState>>;

const MailAccount& account() {
    static const MailAccount value = makeAccount(1);
    return value;
}

// Checker and writer each build these for themselves. The writer looks up messages by these folder
// ids in a database the checker filled, so the builders must give the same ids in both processes.
const std::vector<MailFolder>& folders() {
    static const std::vector<MailFolder> value{makeFolder(account(), "INBOX", FolderRole::inbox),
                                               makeFolder(account(), "Archive", FolderRole::archive),
                                               makeFolder(account(), "Projects", FolderRole::custom),
                                               makeFolder(account(), "Trash", FolderRole::trash)};
    return value;
}

// An effect replaces the whole row or erases it, so the order of changes matters: the last one to
// touch a message wins.
void applyEffects(State& state, const Effects& effects) {
    for (const auto& [id, row] : effects) {
        if (row)
            state[id] = *row;
        else
            state.erase(id);
    }
}

// ---- the writer ----

class AcknowledgementLog {
public:
    // The checker removes the log before each cycle, hence O_CREAT. O_APPEND puts every record
    // behind the ones before it.
    explicit AcknowledgementLog(const std::string& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {
        if (m_fd < 0)
            throw std::runtime_error("cannot open " + path);
    }
    ~AcknowledgementLog() { ::close(m_fd); }

    // Tells the checker that the store is open and the model loaded, so a kill from now on can
    // land among the changes.
    void ready() { append("R\n"); }
    // Change 7, marking message m1 in folder f2 read and unstarred, gives "E 7 m1 f2 1 0" and then
    // "I 7"; deleting it gives "E 7 m1 -". readLog splits at white space, so message and folder
    // ids must contain none.
    void intent(long sequence, const Effects& effects) {
        std::string text;
        for (const auto& [id, row] : effects) {
            text += "E " + std::to_string(sequence) + " " + id;
            text += row ? " " + row->folderId + " " + (row->isRead ? "1" : "0") + " " +
                              (row->isStarred ? "1" : "0")
                        : std::string(" -");
            text += "\n";
        }
        // The mark comes last and in the same write as the effects. readLog disregards effects
        // that have no mark.
        append(text + "I " + std::to_string(sequence) + "\n");
    }
    void acknowledge(long sequence) { append("A " + std::to_string(sequence) + "\n"); }

private:
    void append(const std::string& text) {
        // A short write counts as a failure too. The exception ends the writer through main, and
        // the checker then counts a writer failure.
        if (::write(m_fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::fdatasync(m_fd) != 0)
            throw std::runtime_error("cannot write the acknowledgement log");
    }
    int m_fd;
};

// Has no normal return: the loop runs until the kill, or until an exception reaches main.
int runWriter(const std::string& database, const std::string& logPath, std::uint64_t seed,
              std::uint32_t firstUID) {
    MailStore store{std::filesystem::path(database)};
    State state;
    // The model starts from what the earlier cycles left in the store. The limit is far above the
    // few hundred messages the loop keeps, so no folder is cut short.
    for (const auto& folder : folders()) {
        MailStore::MessageQuery query;
        query.folderId = folder.id;
        query.limit = 1'000'000;
        for (const auto& message : store.fetchMessages(query))
            state[message.id] = {message.folderId, message.isRead, message.isStarred};
    }
    AcknowledgementLog log(logPath);
    log.ready();

    std::mt19937_64 random(seed);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    auto anyFolder = [&]() -> const MailFolder& { return folders()[random() % folders().size()]; };
    // Draws `count` times and drops repeats, so the ids are distinct but may be fewer than asked
    // for. With a count of at least 1 the result is empty only when the model is.
    auto someIds = [&](std::size_t count) {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < count && !state.empty(); ++i) {
            auto it = state.begin();
            std::advance(it, static_cast<long>(random() % state.size()));
            if (std::find(ids.begin(), ids.end(), it->first) == ids.end())
                ids.push_back(it->first);
        }
        return ids;
    };

    std::uint32_t uid = firstUID;
    for (long sequence = 1;; ++sequence) {
        Effects effects;
        // Holds the store call back until the intent is in the log. The lambdas copy the ids and
        // messages because those locals end with their branch, before the call is made.
        std::function<void()> change;
        // Below 40 messages each change adds some. From 40 to 399, 0 to 29 adds, 30 to 54 sets
        // read, 55 to 69 sets starred, 70 to 84 moves and 85 to 99 deletes. From 400 on nothing is
        // added and 0 to 54 sets read.
        const int pick = static_cast<int>(random() % 100);
        // Keep the store between a few dozen and a few hundred messages.
        const bool grow = state.size() < 40 || (state.size() < 400 && pick < 30);
        // The other branches thus run with at least 40 messages, which is why they may use
        // ids.front() without a test.
        if (grow) {
            std::vector<MailMessage> batch;
            // One message in half the cases, else one to four. A single message and a batch go
            // through different store calls, and both are to be hit by kills.
            const std::size_t count = chance(50) ? 1 : 1 + random() % 4;
            for (std::size_t i = 0; i < count; ++i) {
                const auto& folder = anyFolder();
                auto message = makeMessage(folder, uid, "crash " + std::to_string(uid),
                                           "<m" + std::to_string(uid) + "@crash.test>");
                ++uid;
                message.isRead = chance(50);
                message.isStarred = chance(20);
                // Must stay ahead of the move into the batch, which leaves the message's strings
                // unspecified.
                effects[message.id] = RowState{folder.id, message.isRead, message.isStarred};
                batch.push_back(std::move(message));
            }
            change = [&store, batch] {
                if (batch.size() == 1)
                    store.upsertMessage(batch.front());
                else
                    store.upsertMessages(batch);
            };
        } else if (pick < 55) {
            auto ids = someIds(chance(70) ? 1 : 2 + random() % 3);
            const bool isRead = chance(50);
            // The fields a change leaves alone are copied from the model, because the checker
            // compares whole rows. The ids come from the model, so state[id] adds no entry.
            for (const auto& id : ids)
                effects[id] = RowState{state[id].folderId, isRead, state[id].isStarred};
            change = [&store, ids, isRead] {
                if (ids.size() == 1)
                    store.setMessageRead(ids.front(), isRead);
                else
                    store.batchSetMessagesRead(ids, isRead);
            };
        } else if (pick < 70) {
            auto ids = someIds(1);
            const bool isStarred = chance(50);
            effects[ids.front()] =
                RowState{state[ids.front()].folderId, state[ids.front()].isRead, isStarred};
            change = [&store, ids, isStarred] { store.setMessageStarred(ids.front(), isStarred); };
        } else if (pick < 85) {
            // In 40 of 100 cases 60 to 199 draws, else one to three. Repeats are dropped, so a
            // model of 40 messages gives at most 40 rows. The target may be a folder some of them
            // are in already; their effect then equals their present state.
            auto ids = someIds(chance(40) ? 60 + random() % 140 : 1 + random() % 3);
            const MailFolder& target = anyFolder();
            for (const auto& id : ids)
                effects[id] = RowState{target.id, state[id].isRead, state[id].isStarred};
            change = [&store, ids, target] { store.moveMessages(ids, target); };
        } else {
            auto ids = someIds(chance(70) ? 1 : 2 + random() % 2);
            for (const auto& id : ids)
                effects[id] = std::nullopt;
            change = [&store, ids] {
                if (ids.size() == 1)
                    store.deleteMessage(ids.front());
                else
                    store.batchDeleteMessages(ids);
            };
        }
        // The order carries the test. A change made before its intent could be committed and yet
        // unknown to the log, and one acknowledged before the call returned could be reported as
        // lost although the store never promised it.
        log.intent(sequence, effects);
        change();
        log.acknowledge(sequence);
        // Last, since the next change's effects are worked out from this model.
        applyEffects(state, effects);
    }
}

// ---- the checker ----

struct Log {
    bool ready = false;
    // In the order the changes were made, which is the order they must be applied in.
    std::vector<Effects> acknowledged;
    // Empty when the kill fell before the first intent or between an acknowledgement and the next
    // intent.
    std::optional<Effects> inFlight;
};

// A log that was never created reads as empty, so after a kill during start-up the rows are
// expected to be unchanged.
Log readLog(const std::string& path) {
    Log log;
    std::map<long, Effects> effects;
    std::vector<long> intents;
    std::map<long, bool> acknowledged;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        long sequence = 0;
        words >> kind;
        if (kind == "R") {
            log.ready = true;
            continue;
        }
        words >> sequence;
        if (kind == "E") {
            std::string id, folder;
            words >> id >> folder;
            if (folder == "-") {
                effects[sequence][id] = std::nullopt;
            } else {
                int read = 0, starred = 0;
                words >> read >> starred;
                effects[sequence][id] = RowState{folder, read != 0, starred != 0};
            }
        } else if (kind == "I") {
            intents.push_back(sequence);
        } else if (kind == "A") {
            acknowledged[sequence] = true;
        }
    }
    // The writer makes one change at a time, so at most one intent, the last, lacks its
    // acknowledgement. Looking up a sequence that was never acknowledged yields false.
    for (long sequence : intents) {
        if (acknowledged[sequence])
            log.acknowledged.push_back(effects[sequence]);
        else
            log.inFlight = effects[sequence];
    }
    return log;
}

class Connection {
public:
    // Read-only unless asked otherwise, so that the checks cannot alter what they examine.
    explicit Connection(const std::string& path, int flags = SQLITE_OPEN_READONLY) {
        if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Connection() { sqlite3_close(m_db); }

    // Every row of a query as text columns.
    std::vector<std::vector<std::string>> rows(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        std::vector<std::vector<std::string>> result;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char* text = sqlite3_column_text(statement, i);
                // NULL becomes an empty text and numbers become decimal text. Callers therefore
                // compare with "1" or "0", or one column's text with another's.
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            result.push_back(std::move(row));
        }
        // Copied before the statement is finalized, because a later SQLite call may replace the
        // connection's message.
        std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(m_db);
        sqlite3_finalize(statement);
        if (!error.empty())
            throw std::runtime_error(error);
        return result;
    }

private:
    sqlite3* m_db = nullptr;
};

State readState(Connection& db) {
    State state;
    for (const auto& row : db.rows("SELECT id, folder_id, is_read, is_starred FROM messages;"))
        state[row[0]] = {row[1], row[2] == "1", row[3] == "1"};
    return state;
}

// Counts rows, each at most once: the first loop finds missing or changed ones, the second those
// that should not exist. With a and b expected, and a changed, b gone and c extra, the result is
// 3.
int differences(const State& actual, const State& expected) {
    int count = 0;
    for (const auto& [id, row] : expected) {
        auto found = actual.find(id);
        count += found == actual.end() || !(found->second == row);
    }
    for (const auto& [id, row] : actual)
        count += !expected.count(id);
    return count;
}

// A change of this many rows or more is a large one in the figures.
constexpr std::size_t largeChange = 20;

// The failure counts decide the verdict. The acknowledged changes and the two kill counts only
// show how much the run exercised.
struct Totals {
    int cycles = 0;
    // Also counts a cycle whose checks ended in an exception, such as a store that does not
    // reopen.
    int integrityFailures = 0;
    // Counted in rows, not in changes.
    int lostAcknowledgements = 0;
    int counterMismatches = 0;
    // Covers both the row counts and the search index check, so one cycle can add two.
    int fullTextMismatches = 0;
    long acknowledgedChanges = 0;
    int killsWithAChangeInFlight = 0;
    int killsInALargeChange = 0;
    int writerFailures = 0;
};

// Runs this same executable again. The order of the words must match what main reads after
// --writer.
pid_t startWriter(const std::string& database, const std::string& logPath, std::uint64_t seed,
                  std::uint32_t firstUID) {
    std::vector<std::string> words{"/proc/self/exe", "--writer",           database,
                                   logPath,          std::to_string(seed), std::to_string(firstUID)};
    // posix_spawn takes an array of writable pointers ended by a null one. They point into
    // `words`, which must stay unchanged until the call returns.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, not -1.
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start the writer");
    return pid;
}

// False while the file is missing or still empty, so the checker can poll from the moment the
// writer is started.
bool logIsReady(const std::string& path) {
    std::ifstream in(path);
    std::string first;
    return std::getline(in, first) && first == "R";
}

int runChecker(int cycles, std::uint64_t seed) {
    const auto folder = files::makeUniqueTemporaryDirectory("tessary-crash");
    const std::string database = (folder / "tessary.sqlite").string();
    const std::string logPath = (folder / "acknowledgements.log").string();
    {
        // The writer adds only messages, so the account and folders must be there first. The block
        // destroys this store before any writer starts.
        MailStore store{std::filesystem::path(database)};
        store.upsertAccount(account());
        store.upsertFolders(folders());
    }
    std::mt19937_64 random(seed);
    Totals totals;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        // Read afresh in each cycle, so rows lost in one cycle are not reported again in the next.
        State before;
        {
            Connection db(database);
            before = readState(db);
        }
        // An old log would look ready at once, and since every writer numbers its changes from 1,
        // its records would mix with the new ones.
        std::filesystem::remove(logPath);
        // Each cycle starts 100,000 UIDs further on: cycle 0 at 1000, cycle 1 at 101000. New
        // messages thus do not overwrite those of earlier cycles.
        pid_t writer =
            startWriter(database, logPath, random(), 1000 + static_cast<std::uint32_t>(cycle) * 100'000);

        // Now and then during start-up and open; mostly while the changes run.
        using std::chrono::milliseconds;
        // In 15 of 100 cycles the kill comes after 0 to 14 ms, whether or not the writer is ready.
        if (random() % 100 < 15) {
            std::this_thread::sleep_for(milliseconds(random() % 15));
        } else {
            // A writer that is not ready within ten seconds is killed all the same, so the run
            // cannot hang here.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!logIsReady(logPath) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(milliseconds(1));
            // Up to 150 ms, drawn in microseconds so that kills spread finely over the steps of a
            // change.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 150'000));
        }
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        // A writer that had ended earlier stays a zombie until waitpid, so the kill could not hit
        // another process, and the status still tells its own exit from the signal.
        if (!WIFSIGNALED(status)) {
            ++totals.writerFailures;
            std::cerr << "cycle " << cycle << ": the writer ended by itself (status " << status << ")\n";
        }
        ++totals.cycles;

        // An exception spoils this cycle alone: it is counted below and the next cycle still runs.
        try {
            // Opened through the store first, as a real restart after a crash would be, and closed
            // again before the plain connection looks at the file.
            MailStore reopened{std::filesystem::path(database)};
            reopened.close();
            Connection db(database);
            auto check = db.rows("PRAGMA integrity_check;");
            // SQLite answers with the single row "ok" when it finds nothing, else with rows naming
            // problems, of which the first is printed.
            if (check.size() != 1 || check[0][0] != "ok") {
                ++totals.integrityFailures;
                std::cerr << "cycle " << cycle << ": integrity_check: " << (check.empty() ? "" : check[0][0])
                          << "\n";
            }

            Log log = readLog(logPath);
            State expected = before;
            for (const auto& effects : log.acknowledged)
                applyEffects(expected, effects);
            totals.acknowledgedChanges += static_cast<long>(log.acknowledged.size());
            const State actual = readState(db);
            // The rows as they should be if the change in flight left no trace.
            int lost = differences(actual, expected);
            if (log.inFlight) {
                ++totals.killsWithAChangeInFlight;
                totals.killsInALargeChange += log.inFlight->size() >= largeChange;
                State withInFlight = expected;
                applyEffects(withInFlight, *log.inFlight);
                // The nearer of the two allowed outcomes counts. For a move of 50 rows to another
                // folder, none moved gives 0 against 50 and all moved gives 50 against 0, so both
                // pass. With 20 moved it is 20 against 30, and 20 rows are reported.
                lost = std::min(lost, differences(actual, withInFlight));
            }
            if (lost > 0)
                std::cerr << "cycle " << cycle << ": " << lost
                          << " rows differ from the acknowledged changes\n";
            totals.lostAcknowledgements += lost;

            for (const auto& row :
                 db.rows("SELECT f.id, f.unread_count, f.total_count,"
                         " (SELECT COUNT(*) FROM messages m WHERE m.folder_id = f.id AND m.is_read = 0),"
                         " (SELECT COUNT(*) FROM messages m WHERE m.folder_id = f.id) FROM folders f;")) {
                // Unread against unread, then total against total. A folder without messages is
                // compared as well, its rows counting 0.
                if (row[1] != row[3] || row[2] != row[4]) {
                    ++totals.counterMismatches;
                    std::cerr << "cycle " << cycle << ": folder " << row[0] << " counts " << row[1] << "/"
                              << row[2] << ", rows " << row[3] << "/" << row[4] << "\n";
                }
            }
            // A message has its full-text row, or waits in the queue for it (a batch's rows are
            // written after the batch).
            auto fullText = db.rows("SELECT (SELECT COUNT(*) FROM messages),"
                                    " (SELECT COUNT(*) FROM messages_fts) + (SELECT COUNT(*) FROM messages"
                                    " WHERE rowid IN (SELECT message_rowid FROM messages_fts_pending)"
                                    " AND id NOT IN (SELECT message_id FROM messages_fts)),"
                                    " (SELECT COUNT(*) FROM messages WHERE id NOT IN"
                                    " (SELECT message_id FROM messages_fts) AND rowid NOT IN"
                                    " (SELECT message_rowid FROM messages_fts_pending));");
            // The columns are the messages, the full-text rows plus messages still waiting, and
            // the messages with neither. For 100 messages, 97 rows and 3 waiting pass. A row left
            // behind by a deleted message makes the second 101. If another message lacks its row
            // at the same time the sum is 100 again, and the third column shows it.
            if (fullText[0][0] != fullText[0][1] || fullText[0][2] != "0") {
                ++totals.fullTextMismatches;
                std::cerr << "cycle " << cycle << ": " << fullText[0][0] << " messages, " << fullText[0][1]
                          << " full-text rows\n";
            }
            // A message is in the search index or waits in its queue: once the store has added the
            // queue, the index holds the texts of every row (FTS5's own check compares them).
            {
                // Has to come after the count above, which looks at the queue before it is worked
                // off. The block ends this store before the check opens its own connection.
                MailStore indexing{std::filesystem::path(database)};
                indexing.indexQueuedFullText();
                indexing.close();
            }
            // FTS5 reports a mismatch as an error of the INSERT, so the exception is the check's
            // result. Caught here, it counts as a full-text mismatch and not as an integrity
            // failure.
            try {
                // A command of FTS5 written as an INSERT: it needs a connection that may write.
                Connection(database, SQLITE_OPEN_READWRITE)
                    .rows("INSERT INTO messages_search (messages_search, rank) VALUES ('integrity-check', 1);");
            } catch (const std::exception& error) {
                ++totals.fullTextMismatches;
                std::cerr << "cycle " << cycle << ": search index: " << error.what() << "\n";
            }
        } catch (const std::exception& error) {
            ++totals.integrityFailures;
            std::cerr << "cycle " << cycle << ": reopening failed: " << error.what() << "\n";
        }
    }

    // Passing the printed seed back with --seed repeats the random draws, but not the exact points
    // at which the kills land.
    std::cout << "seed: " << seed << "\n"
              << "cycles: " << totals.cycles << "\n"
              << "kills with a change in flight: " << totals.killsWithAChangeInFlight << "\n"
              << "of them in a change of " << largeChange << " rows or more: " << totals.killsInALargeChange << "\n"
              << "acknowledged changes checked: " << totals.acknowledgedChanges << "\n"
              << "integrity failures: " << totals.integrityFailures << "\n"
              << "lost acknowledgements: " << totals.lostAcknowledgements << "\n"
              << "counter mismatches: " << totals.counterMismatches << "\n"
              << "full-text mismatches: " << totals.fullTextMismatches << "\n"
              << "writer failures: " << totals.writerFailures << "\n";
    const bool clean = totals.integrityFailures == 0 && totals.lostAcknowledgements == 0 &&
                       totals.counterMismatches == 0 && totals.fullTextMismatches == 0 &&
                       totals.writerFailures == 0;
    // After a failure the folder stays, with the database as the last cycle left it and the last
    // writer's log.
    if (clean) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    } else {
        std::cout << "kept for inspection: " << folder.string() << "\n";
    }
    // Status 1 means the checks found something; main returns 2 when the run itself could not be
    // carried out.
    return clean ? 0 : 1;
}

} // namespace
} // namespace tessary::crash

int main(int argc, char** argv) {
    using namespace tessary::crash;
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        // Only startWriter is meant to use this form. It is tested first because the option loop
        // below would reject --writer as unknown.
        if (args.size() == 5 && args[0] == "--writer")
            return runWriter(args[1], args[2], std::stoull(args[3]),
                             static_cast<std::uint32_t>(std::stoul(args[4])));
        int cycles = 300;
        // Differs from run to run unless --seed replaces it; the report prints the one used.
        std::uint64_t seed = std::random_device{}();
        // Options are read as pairs of a name and a value.
        for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
            if (args[i] == "--cycles")
                cycles = std::stoi(args[i + 1]);
            else if (args[i] == "--seed")
                seed = std::stoull(args[i + 1]);
            else
                throw std::invalid_argument("unknown option " + args[i]);
        }
        return runChecker(cycles, seed);
    } catch (const std::exception& error) {
        // A writer's message appears here too, since it inherits the checker's standard error.
        std::cerr << "tessary-crash-test: " << error.what() << "\n";
        return 2;
    }
}
