// What the MCP page shows and copies: where tessary-mcp lies, the client configuration snippet that
// starts it, and the tools it offers. Pure values, so that the page and its tests share one rule.
#pragma once

#include "Localization/AppLanguage.h"

#include <QProcessEnvironment>
#include <QString>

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

// The eight-line JSON an AI client needs to start the server; no line feed after the last line.
QString mcpConfigSnippet(const QString& programPath);

struct MCPExposedTool {
    QString name; // the wire name the MCP service offers it under
    QString desc;
};
// The fourteen tools in their fixed order, described in `language`.
std::vector<MCPExposedTool> mcpExposedTools(ResolvedLanguage language);
QString mcpToolCountHeading(ResolvedLanguage language, int count);

} // namespace tessary
