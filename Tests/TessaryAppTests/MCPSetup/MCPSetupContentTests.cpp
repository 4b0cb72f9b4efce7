// The MCP page's snippet bytes and the rule that finds tessary-mcp.
#include "Platform/Json.h"
#include "TestSupport.h"
#include "Views/Workspace/MCPSetupContent.h"

#include <QFile>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessary::testing {
namespace {

// Checks the setup text against literal expected values, mostly from tables of cases. A command
// path reaches mcpConfigSnippet either bare or inside an MCPServerLaunch, which mcpServerLaunch
// builds from the program, the data folder and the home folder. Where layout matters the text is
// compared byte for byte, and where meaning matters it is parsed back with json::parse. The last
// test covers the step before these: which path mcpServerProgramPath picks, and whether
// isExecutableProgram accepts it. Rows that need files put them under a TemporaryDirectory and
// first clear what the row before them left.
TEST(MCPConfigSnippet, IsEightLinesWithTheOrdinaryPathCopiedCharacterForCharacter) {
    const QString path = QStringLiteral("/opt/Tessary/bin/tessary-mcp");
    EXPECT_EQ(mcpConfigSnippet(path).toStdString(),
              "{\n"
              "  \"mcpServers\": {\n"
              "    \"tessary\": {\n"
              "      \"command\": \"/opt/Tessary/bin/tessary-mcp\",\n"
              "      \"args\": []\n"
              "    }\n"
              "  }\n"
              "}");
}

TEST(MCPConfigSnippet, EscapesQuotesBackslashesAndControlCharactersAndStaysValidJson) {
    struct Case {
        const char* name;
        QString path;
        std::string commandLine; // line 4 as written
    };
    // The expected lines are raw strings, so their backslashes are the snippet's own: the tab row
    // has one real tab character in the path and the two characters \t in the line. The unit
    // separator literal is split before the b because a hex escape takes every hex digit after it,
    // and \x1fb would be a different character.
    const Case cases[] = {
        {"quote", QStringLiteral("/home/a\"b/tessary-mcp"), R"(      "command": "/home/a\"b/tessary-mcp",)"},
        {"backslash", QStringLiteral("/home/a\\b/tessary-mcp"), R"(      "command": "/home/a\\b/tessary-mcp",)"},
        {"tab", QStringLiteral("/home/a\tb/tessary-mcp"), R"(      "command": "/home/a\tb/tessary-mcp",)"},
        {"unit separator", QStringLiteral("/home/a\x1f" "b/tessary-mcp"), R"(      "command": "/home/a\u001fb/tessary-mcp",)"},
        {"non-ASCII", QStringLiteral("/home/邮件/tessary-mcp"), R"(      "command": "/home/邮件/tessary-mcp",)"},
    };
    for (const Case& c : cases) {
        const std::string snippet = mcpConfigSnippet(c.path).toStdString();
        std::vector<std::string> lines;
        std::stringstream in(snippet);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Stops the test before lines[3] could be read out of range. Seven newlines and the
        // closing brace make eight entries, and getline drops each newline, so the expected line
        // has none either.
        ASSERT_EQ(lines.size(), 8u) << c.name;
        EXPECT_EQ(lines[3], c.commandLine) << c.name;
        std::optional<Json> parsed = json::parse(snippet);
        ASSERT_TRUE(parsed) << c.name << ": " << snippet;
        EXPECT_EQ((*parsed)["mcpServers"]["tessary"]["command"].get<std::string>(), c.path.toStdString()) << c.name;
        EXPECT_TRUE((*parsed)["mcpServers"]["tessary"]["args"].empty()) << c.name;
    }
}

// A client passes on HOME and a few more only: the snippet names the data folder whenever HOME
// alone would find another one, and then stays valid JSON with the folder as written.
TEST(MCPConfigSnippet, CarriesTheDataFolderWhereHomeAloneFindsAnother) {
    TemporaryDirectory home;
    // The folder that HOME alone leads to when no configuration file there names another.
    const std::filesystem::path standard = home / ".local" / "share" / "Tessary";
    // The space and the quotes make the folder need escaping as a JSON value, so the rows using it
    // also test the environment entry's escaping.
    const std::string moved = (home / "Mail \"archive\"").string();
    struct Case {
        const char* name;
        std::filesystem::path dataFolder;
        std::optional<std::string> configuredFolder; // storage-config.json in the standard folder
        bool carriesFolder;
    };
    // The folder is carried when the one in use differs from the one found through HOME. In the
    // last row the file under HOME names the moved folder while "other" is in use, so having a
    // record is not enough: it must name the same folder.
    const Case cases[] = {
        {"the standard folder", standard, std::nullopt, false},
        {"the standard folder with a trailing slash", standard.string() + "/", std::nullopt, false},
        {"XDG_DATA_HOME elsewhere", home / "xdg" / "Tessary", std::nullopt, true},
        {"moved, and the move recorded where HOME finds it", moved, moved, false},
        {"moved, recorded elsewhere (TESSARY_STORAGE_DIR, another XDG_DATA_HOME)", moved, std::nullopt, true},
        {"recorded one way, used another", home / "other", moved, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the configuration file of the row before. Rows four and five use the same folder
        // and differ only in that file, so a leftover would make row five look like row four and
        // lose its env entry.
        std::filesystem::remove_all(standard);
        if (c.configuredFolder) {
            std::filesystem::create_directories(standard);
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before mcpServerLaunch runs.
            std::ofstream(standard / "storage-config.json")
                << json::writeCompact(Json{{"autoBackupToICloud", false}, {"customDataDirectory", *c.configuredFolder}});
        }
        const MCPServerLaunch launch = mcpServerLaunch(QStringLiteral("/opt/Tessary/bin/tessary-mcp"), c.dataFolder, home.path());
        EXPECT_TRUE(launch.arguments.isEmpty());
        const std::optional<Json> parsed = json::parse(mcpConfigSnippet(launch).toStdString());
        ASSERT_TRUE(parsed) << mcpConfigSnippet(launch).toStdString();
        const Json& server = (*parsed)["mcpServers"]["tessary"];
        EXPECT_EQ(server["command"], "/opt/Tessary/bin/tessary-mcp");
        // The whole env object is compared, so an extra variable fails as well as a wrong folder.
        if (c.carriesFolder)
            EXPECT_EQ(server["env"], Json({{"TESSARY_STORAGE_DIR", c.dataFolder.string()}}));
        else
            EXPECT_FALSE(server.contains("env"));
    }
    // The form of the lines: "env" after "args", one variable a line.
    EXPECT_EQ(mcpConfigSnippet(MCPServerLaunch{.command = QStringLiteral("/opt/Tessary/bin/tessary-mcp"),
                                               .environment = {{QStringLiteral("TESSARY_STORAGE_DIR"), QStringLiteral("/srv/mail")}}})
                  .toStdString(),
              "{\n"
              "  \"mcpServers\": {\n"
              "    \"tessary\": {\n"
              "      \"command\": \"/opt/Tessary/bin/tessary-mcp\",\n"
              "      \"args\": [],\n"
              "      \"env\": {\n"
              "        \"TESSARY_STORAGE_DIR\": \"/srv/mail\"\n"
              "      }\n"
              "    }\n"
              "  }\n"
              "}");
}

TEST(MCPServerPath, ScreenshotModeShowsTheFixedPathAndOtherwiseTheProgramBesideTheExecutable) {
    TemporaryDirectory folder;
    const QString programFolder = QString::fromStdString(folder.path().string());
    const QString beside = programFolder + QStringLiteral("/tessary-mcp");
    struct Case {
        const char* name;
        // Whether the variable is present decides the mode, not its content: the first row sets it
        // without a folder and still expects the fixed path.
        std::optional<QString> snapshotDir; // TESSARY_SNAPSHOT_DIR, absent for none
        int mode;                           // of tessary-mcp in the folder; 0 for no file
        QString expected;
        std::optional<bool> executable; // not asked of the fixed path: it names no file here
    };
    const QString fixed = QStringLiteral("/opt/Tessary/bin/tessary-mcp");
    // The screenshot rows also put a runnable program in the folder, which proves that the fixed
    // path wins over a real one. The last two rows expect the path beside the executable even
    // though nothing there can run: choosing the path and judging it are separate steps.
    const Case cases[] = {
        {"screenshot mode, empty value", QString(), 0755, fixed, std::nullopt},
        {"screenshot mode, a folder", QStringLiteral("/tmp/shots"), 0755, fixed, std::nullopt},
        {"executable beside", std::nullopt, 0755, beside, true},
        {"not executable beside", std::nullopt, 0644, beside, false},
        {"nothing beside", std::nullopt, 0, beside, false},
    };
    for (const Case& c : cases) {
        // The result is ignored because on the first pass there is no file to remove. Without this
        // call the last row would find the 0644 file of the row before instead of an empty folder.
        QFile::remove(beside);
        if (c.mode) {
            QFile file(beside);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            // Sets the exact mode after creation, so the umask of the machine running the test has
            // no say in it.
            ASSERT_EQ(::chmod(beside.toLocal8Bit().constData(), mode_t(c.mode)), 0);
        }
        // Starts empty rather than from the system environment, so a TESSARY_SNAPSHOT_DIR set for
        // the test run cannot turn the other rows into screenshot mode.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
        if (c.snapshotDir) environment.insert(QStringLiteral("TESSARY_SNAPSHOT_DIR"), *c.snapshotDir);
        const QString path = mcpServerProgramPath(environment, programFolder);
        EXPECT_EQ(path, c.expected) << c.name;
        if (c.executable) {
            EXPECT_EQ(isExecutableProgram(path), *c.executable) << c.name;
        }
    }
}

} // namespace
} // namespace tessary::testing
