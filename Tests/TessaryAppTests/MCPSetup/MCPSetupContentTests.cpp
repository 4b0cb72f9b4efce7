// The MCP page's snippet bytes and the rule that finds tessary-mcp.
#include "Platform/Json.h"
#include "TestSupport.h"
#include "Views/Workspace/MCPSetupContent.h"

#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessary::testing {
namespace {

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
        ASSERT_EQ(lines.size(), 8u) << c.name;
        EXPECT_EQ(lines[3], c.commandLine) << c.name;
        std::optional<Json> parsed = json::parse(snippet);
        ASSERT_TRUE(parsed) << c.name << ": " << snippet;
        EXPECT_EQ((*parsed)["mcpServers"]["tessary"]["command"].get<std::string>(), c.path.toStdString()) << c.name;
        EXPECT_TRUE((*parsed)["mcpServers"]["tessary"]["args"].empty()) << c.name;
    }
}

TEST(MCPServerPath, ScreenshotModeShowsTheFixedPathAndOtherwiseTheProgramBesideTheExecutable) {
    TemporaryDirectory folder;
    const QString programFolder = QString::fromStdString(folder.path().string());
    const QString beside = programFolder + QStringLiteral("/tessary-mcp");
    struct Case {
        const char* name;
        std::optional<QString> snapshotDir; // TESSARY_SNAPSHOT_DIR, absent for none
        int mode;                           // of tessary-mcp in the folder; 0 for no file
        QString expected;
        std::optional<bool> executable; // not asked of the fixed path: it names no file here
    };
    const QString fixed = QStringLiteral("/opt/Tessary/bin/tessary-mcp");
    const Case cases[] = {
        {"screenshot mode, empty value", QString(), 0755, fixed, std::nullopt},
        {"screenshot mode, a folder", QStringLiteral("/tmp/shots"), 0755, fixed, std::nullopt},
        {"executable beside", std::nullopt, 0755, beside, true},
        {"not executable beside", std::nullopt, 0644, beside, false},
        {"nothing beside", std::nullopt, 0, beside, false},
    };
    for (const Case& c : cases) {
        QFile::remove(beside);
        if (c.mode) {
            QFile file(beside);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            ASSERT_EQ(::chmod(beside.toLocal8Bit().constData(), mode_t(c.mode)), 0);
        }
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
