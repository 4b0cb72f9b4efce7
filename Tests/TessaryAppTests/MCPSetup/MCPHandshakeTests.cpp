// The handshake self-test against programs made for each outcome, and against the built
// tessary-mcp on a data directory of its own.
#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "TestSupport.h"
#include "Views/Workspace/MCPHandshake.h"

#include <QDir>
#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>

namespace tessary::testing {
namespace {

// This process's resident memory (the line of /proc/self/status), in bytes.
std::size_t residentBytes(const std::string& key) {
    // The kernel builds this file anew for each open, so a call sees the memory as it is at that
    // moment.
    std::ifstream status("/proc/self/status");
    // A key counts only at the start of a line. For "VmRSS:    2048 kB", stoull skips the blanks,
    // stops at the unit and gives 2048, which times 1024 is 2097152 bytes.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size())) * 1024;
    // A key that is not found, or a file that does not open, gives 0 and no failure.
    return 0;
}

// Each test writes small shell scripts into its own folder, runs the handshake on them and
// compares the reported lines word for word. The result arrives through the event loop, so a test
// has to keep that loop turning until it has its lines.
class MCPHandshake : public ::testing::Test {
protected:
    // The expected texts are English, and the language is shared by the whole process.
    void SetUp() override { L10n::shared().setPreference(AppLanguage::en); }
    void TearDown() override { L10n::shared().setPreference(AppLanguage::zhHans); }

    // A program in the test's folder with the given text and mode.
    QString program(const std::string& name, const std::string& text, mode_t mode = 0755) {
        const std::filesystem::path path = folder / name;
        // The unnamed stream closes at the end of this statement. Linux refuses to execute a file
        // that is still open for writing, so it must be closed before the run.
        std::ofstream(path, std::ios::binary) << text;
        // chmod sets the mode whatever the umask is; 0644 makes a file that exists but cannot be
        // run.
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return QString::fromStdString(path.string());
    }

    // The status lines of one run, up to its result line (or only the first, for a run that starts nothing).
    std::vector<QString> run(const QString& path) { return run(MCPServerLaunch{.command = path}); }
    std::vector<QString> run(const MCPServerLaunch& launch) {
        std::vector<QString> lines;
        // The callback writes into a local vector, so this function has to wait for the last line
        // before it returns.
        runMCPHandshakeTest(launch, &receiver, [&lines](QString line) { lines.push_back(std::move(line)); });
        // This check works because the first line is reported before runMCPHandshakeTest returns.
        if (!lines.empty() && lines.front().startsWith(QStringLiteral("Executable not found: "))) {
            // No second line is due here. Turning the loop for 300 ms gives a wrong one time to
            // arrive and spoil the caller's comparison.
            spinFor(std::chrono::milliseconds(300));
            return lines;
        }
        // A timeout fails the test but still returns what came, so callers that index the lines
        // check their number first.
        EXPECT_TRUE(waitUntil([&] { return lines.size() >= 2; }, std::chrono::seconds(30)));
        return lines;
    }

    TemporaryDirectory folder;
    QObject receiver;
};

TEST_F(MCPHandshake, OutcomesOfProgramsThatAreNoHealthyServer) {
    // 50 "é" written as e and a combining accent, then 50 "a": 100 characters, 150 code points.
    std::string hundred;
    // Each round adds three bytes that make two code points but one visible character.
    for (int i = 0; i < 50; ++i) hundred += "e\xcc\x81";
    hundred += std::string(50, 'a');
    std::string first80;
    // The expected cut counts visible characters: 50 accented ones and 30 "a" make 80, which is
    // 130 code points. A cut by code points would stop after 40 accented letters.
    for (int i = 0; i < 50; ++i) first80 += "e\xcc\x81";
    first80 += std::string(30, 'a');
    struct Case {
        const char* name;
        QString path;
        std::vector<QString> lines;
    };
    const QString missing = QString::fromStdString((folder / "absent").string());
    // The script prints both words of a good answer, so it would succeed if it were run; only its
    // mode leads to the "not found" line.
    const QString notExecutable = program("plain", "#!/bin/sh\necho tessary-mcp protocolVersion\n", 0644);
    // The verdict rests on the output naming both tessary-mcp and protocolVersion, not on the exit
    // status. The scripts read their input to its end first, so that they do not quit while the
    // request is being written. The bytes 0xFF 0xFE make the whole output count as empty text,
    // although both words follow them.
    const Case cases[] = {
        {"missing", missing, {QStringLiteral("Executable not found: ") + missing}},
        {"not executable", notExecutable, {QStringLiteral("Executable not found: ") + notExecutable}},
        {"silent", program("silent", "#!/bin/sh\ncat >/dev/null\nexit 0\n"),
         {QStringLiteral("Testing handshake…"), QStringLiteral("Unexpected response: ")}},
        {"100 characters", program("chatty", "#!/bin/sh\ncat >/dev/null\nprintf '%s' '" + hundred + "'\n"),
         {QStringLiteral("Testing handshake…"), QStringLiteral("Unexpected response: ") + QString::fromStdString(first80)}},
        {"exit 1 after the success text",
         program("failing", "#!/bin/sh\ncat >/dev/null\n"
                            "echo '{\"result\":{\"protocolVersion\":\"2024-11-05\",\"serverInfo\":{\"name\":\"tessary-mcp\"}}}'\n"
                            "exit 1\n"),
         {QStringLiteral("Testing handshake…"), QStringLiteral("✓ MCP handshake succeeded (tessary-mcp v4.2.0 ready)")}},
        {"bytes that are not UTF-8, marks and all",
         program("binary", "#!/bin/sh\ncat >/dev/null\nprintf '\\377\\376 tessary-mcp protocolVersion'\n"),
         {QStringLiteral("Testing handshake…"), QStringLiteral("Unexpected response: ")}},
        {"another MCP server",
         program("other", "#!/bin/sh\ncat >/dev/null\necho '{\"result\":{\"protocolVersion\":\"2024-11-05\"}}'\n"),
         {QStringLiteral("Testing handshake…"),
          QStringLiteral("Unexpected response: {\"result\":{\"protocolVersion\":\"2024-11-05\"}}\n")}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.path), c.lines) << c.name;
}

TEST_F(MCPHandshake, AProgramTheSystemCannotRunIsALaunchFailure) {
    // The literal is split after \x7f because E is a hexadecimal digit and would be taken into the
    // escape. The file exists and is executable, so it passes the "not found" check and fails only
    // when the system tries to start it.
    const std::vector<QString> lines = run(program("garbage", "\x7f" "ELF\x01\x02 not a program"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], QStringLiteral("Testing handshake…"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Launch failed: "))) << lines[1].toStdString();
    // The system's reason differs in wording, so only its presence is checked.
    EXPECT_GT(lines[1].size(), QStringLiteral("Launch failed: ").size());
}

TEST_F(MCPHandshake, AServerThatNeverExitsIsKilledAtTheBound) {
    const std::string pidFile = (folder / "pid").string();
    // exec replaces the shell with sleep under the same process id, so the recorded id is that of
    // the process that hangs.
    const QString path = program("hanging", "#!/bin/sh\necho $$ > '" + pidFile + "'\necho tessary-mcp protocolVersion\nexec sleep 600\n");
    const std::vector<QString> lines = run(path);
    ASSERT_EQ(lines.size(), 2u);
    // What it wrote before it was stopped is no answer.
    EXPECT_EQ(lines[1], QStringLiteral("Unexpected response: tessary-mcp protocolVersion\n"));
    // The id stays 0 if the file was not written. kill with 0 would address the test's own process
    // group and succeed, hence the check before it.
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    // Signal 0 only asks whether the process exists. An ended child that nobody has waited for
    // still exists, so it must be reaped as well as killed.
    EXPECT_NE(::kill(pid, 0), 0) << "the hanging server still runs";
}

// The server gets what a client gives it (HOME, LOGNAME, PATH, SHELL, TERM, USER and the
// snippet's variables), not the application's environment.
TEST_F(MCPHandshake, TheServerRunsInTheEnvironmentAClientGivesIt) {
    // Both variables are set in the application before the run: the first must not reach the
    // server at all, the second must arrive with the launch's value instead.
    ScopedEnvironment dataHome("XDG_DATA_HOME", (folder / "elsewhere").string());
    ScopedEnvironment storage("TESSARY_STORAGE_DIR", (folder / "the application's").string());
    const std::string received = (folder / "environment").string();
    // The environment the program was started with, as the kernel keeps it (the shell adds none).
    const QString path = program("recorder", "#!/bin/sh\ntr '\\0' '\\n' < /proc/$$/environ > '" + received + "'\n"
                                             "cat >/dev/null\necho tessary-mcp protocolVersion\n");
    const MCPServerLaunch launch{.command = path, .environment = {{QStringLiteral("TESSARY_STORAGE_DIR"), QStringLiteral("/data/of/the/snippet")}}};
    // The script records its environment before it answers, so the file is complete once the
    // result line is here.
    EXPECT_EQ(run(launch).back(), QStringLiteral("✓ MCP handshake succeeded (tessary-mcp v4.2.0 ready)"));
    std::ifstream in(received);
    std::map<std::string, std::string> variables;
    for (std::string line; std::getline(in, line);)
        variables[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    // This is an upper limit: a variable outside it fails, one that is absent does not. HOME and
    // the storage folder are checked by value below.
    std::set<std::string> allowed = {"HOME", "LOGNAME", "PATH", "SHELL", "TERM", "USER", "TESSARY_STORAGE_DIR"};
    for (const auto& [name, value] : variables) EXPECT_TRUE(allowed.count(name)) << name << " reached the server";
    EXPECT_EQ(variables["HOME"], QDir::homePath().toStdString());
    EXPECT_EQ(variables["TESSARY_STORAGE_DIR"], "/data/of/the/snippet");
}

// A program that floods its output: the run reads its first MiB at most, ends by the bound and
// leaves the application's memory as it was; one that trickles forever is stopped at the bound.
TEST_F(MCPHandshake, AProgramThatFloodsItsOutputIsReadAMebibyteAtMostAndStoppedInTime) {
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        // 300 MB at the pipe's speed, then no end.
        {"flood", "#!/bin/sh\nyes y | head -c 300000000\nexec sleep 600\n"},
        {"trickle", "#!/bin/sh\nwhile :; do printf y; sleep 0.01; done\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing 5 resets the peak (VmHWM) to the present resident size; without it, an earlier
        // test's peak would count here.
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak below is this run's
        const std::size_t before = residentBytes("VmRSS:");
        std::vector<QString> lines;
        // The bound is cut to 3 seconds for this test; the 20 seconds below only limit the wait
        // for it.
        runMCPHandshakeTest({.command = program(c.name, c.script)}, &receiver,
                            [&lines](QString line) { lines.push_back(std::move(line)); }, std::chrono::seconds(3));
        ASSERT_TRUE(waitUntil([&] { return lines.size() == 2; }, std::chrono::seconds(20))) << "the run outlived its bound";
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Unexpected response: y"))) << lines[1].toStdString();
        // The margin is 100 MiB, or 104857600 bytes. Holding the 300000000 bytes of the flood
        // would go well past it.
        EXPECT_LT(residentBytes("VmHWM:"), before + 100 * 1024 * 1024) << "the output was held";
    }
}

TEST_F(MCPHandshake, WritesTheOneInitializeLineThenEndsInputAndAnswersInTheLanguageOfTheMoment) {
    L10n::shared().setPreference(AppLanguage::zhHans);
    const std::string received = (folder / "received").string();
    // It answers only once its input has ended.
    const QString path = program("recorder", "#!/bin/sh\ncat > '" + received + "'\nsleep 0.3\n"
                                             "echo '{\"protocolVersion\":\"2024-11-05\",\"serverInfo\":{\"name\":\"tessary-mcp\"}}'\n");
    std::vector<QString> lines;
    runMCPHandshakeTest({.command = path}, &receiver, [&lines](QString line) { lines.push_back(std::move(line)); });
    // The event loop has not turned yet, so the first line must have come during the call itself.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], QStringLiteral("正在握手检测…"));
    // The language changes while the script still sleeps, so a Japanese result shows that the text
    // is chosen when the answer arrives, not at the start.
    L10n::shared().setPreference(AppLanguage::ja);
    ASSERT_TRUE(waitUntil([&] { return lines.size() == 2; }));
    EXPECT_EQ(lines[1], QStringLiteral("✓ MCP ハンドシェイク成功（tessary-mcp v4.2.0 準備完了）"));
    std::ifstream in(received, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\n");
    // The line has 58 characters and its newline, with no second message after it.
    EXPECT_EQ(bytes.size(), 59u);
}

TEST_F(MCPHandshake, OverlappingPressesRunTheirOwnServersAndTheLastToEndHasTheLastWord) {
    // The second of sleep makes the run that starts first end last.
    const QString slow = program("slow", "#!/bin/sh\ncat >/dev/null\nsleep 1\necho tessary-mcp protocolVersion\n");
    const QString quick = program("quick", "#!/bin/sh\ncat >/dev/null\necho quick\n");
    std::vector<QString> lines;
    auto record = [&lines](QString line) { lines.push_back(std::move(line)); };
    runMCPHandshakeTest({.command = slow}, &receiver, record);
    runMCPHandshakeTest({.command = quick}, &receiver, record);
    ASSERT_TRUE(waitUntil([&] { return lines.size() == 4; }));
    // Both opening lines come before either result, and the second press does not cancel the first
    // run.
    EXPECT_EQ(lines, (std::vector<QString>{QStringLiteral("Testing handshake…"), QStringLiteral("Testing handshake…"),
                                           QStringLiteral("Unexpected response: quick\n"),
                                           QStringLiteral("✓ MCP handshake succeeded (tessary-mcp v4.2.0 ready)")}));
}

TEST_F(MCPHandshake, TheBuiltServerOnAFreshDataDirectorySucceeds) {
    TemporaryDirectory data;
    const std::vector<QString> lines =
        run(mcpServerLaunch(QStringLiteral(TESSARY_MCP_PROGRAM), data.path(), QDir::homePath().toStdString()));
    EXPECT_EQ(lines, (std::vector<QString>{QStringLiteral("Testing handshake…"),
                                           QStringLiteral("✓ MCP handshake succeeded (tessary-mcp v4.2.0 ready)")}));
    // The database stands in the folder passed to the launch, so the server used that one and not
    // a default.
    EXPECT_TRUE(std::filesystem::exists(data / "tessary.sqlite"));
}

TEST_F(MCPHandshake, AServerThatCannotOpenItsDatabaseAnswersNothing) {
    TemporaryDirectory data;
    // A folder where the database file should be: the server cannot open it and exits with 1.
    std::filesystem::create_directory(data / "tessary.sqlite");
    // The server prints nothing before it exits, so the text after the colon is empty, as for the
    // silent script.
    EXPECT_EQ(run(mcpServerLaunch(QStringLiteral(TESSARY_MCP_PROGRAM), data.path(), QDir::homePath().toStdString())),
              (std::vector<QString>{QStringLiteral("Testing handshake…"), QStringLiteral("Unexpected response: ")}));
}

} // namespace
} // namespace tessary::testing
