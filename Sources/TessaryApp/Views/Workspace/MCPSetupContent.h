// What the MCP page shows and copies: where tessary-mcp lies, the client configuration snippet that
// starts it, and the tools it offers. Pure values, so that the page and its tests share one rule.
#pragma once

#include "Localization/AppLanguage.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <utility>
#include <vector>

namespace tessary {

// The fixed path the screenshot tour shows, whatever lies on the disk.
inline constexpr const char* screenshotMCPServerPath = "/opt/Tessary/bin/tessary-mcp";

// The server program: the fixed path while TESSARY_SNAPSHOT_DIR is set (even empty), else
// tessary-mcp in `programFolder` (the running executable's folder), executable or not: a missing
// program is still shown and copied, and only the handshake reports it.
QString mcpServerProgramPath(const QProcessEnvironment& environment, const QString& programFolder);
// The path for this process.
QString mcpServerProgramPath();
// Whether `path` names something the user may execute (access(X_OK)).
bool isExecutableProgram(const QString& path);

// How an AI client starts the server, as the copied snippet says it: the command, its (no)
// arguments and the variables set on top of the few the client passes on of its own.
struct MCPServerLaunch {
    QString command;
    QStringList arguments;
    std::vector<std::pair<QString, QString>> environment;
    bool operator==(const MCPServerLaunch&) const = default;
};

// What an AI client passes on of its own environment: HOME, LOGNAME, PATH, SHELL, TERM and USER.
inline const QStringList mcpClientInheritedVariables = {QStringLiteral("HOME"), QStringLiteral("LOGNAME"),
                                                        QStringLiteral("PATH"), QStringLiteral("SHELL"),
                                                        QStringLiteral("TERM"), QStringLiteral("USER")};

// The data folder a server finds with only HOME set: the folder storage-config.json in
// `home`/.local/share/Tessary names, else that folder itself.
std::filesystem::path mcpHomeOnlyDataDirectory(const std::filesystem::path& home);
// The server at `programPath` over `dataDirectory`: TESSARY_STORAGE_DIR is set whenever a
// HOME-only environment would find another folder (XDG_DATA_HOME, a moved folder, the variable).
MCPServerLaunch mcpServerLaunch(const QString& programPath, const std::filesystem::path& dataDirectory,
                                const std::filesystem::path& home);
// The environment a client starts the server with: its inherited variables from `base` (those
// set), then the launch's own.
QProcessEnvironment mcpClientEnvironment(const MCPServerLaunch& launch, const QProcessEnvironment& base);

// The JSON an AI client needs to start the server: eight lines without environment, with an "env"
// object after "args" otherwise; no line feed after the last line.
QString mcpConfigSnippet(const MCPServerLaunch& launch);
QString mcpConfigSnippet(const QString& programPath);

struct MCPExposedTool {
    QString name; // the wire name the MCP service offers it under
    QString desc;
};
// The fourteen tools in their fixed order, described in `language`.
std::vector<MCPExposedTool> mcpExposedTools(ResolvedLanguage language);
QString mcpToolCountHeading(ResolvedLanguage language, int count);

} // namespace tessary
