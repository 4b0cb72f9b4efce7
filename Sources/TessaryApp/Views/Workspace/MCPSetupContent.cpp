// The MCP page's path rule, snippet and tool table.
#include "Views/Workspace/MCPSetupContent.h"

#include "Localization/L10n.h"
#include "Platform/Json.h"
#include "Platform/Text.h"
#include "Storage/StorageLocationManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace tessary {

namespace {

// Works out what the MCP page displays and what a client needs to start the server. A program path
// and a data folder go into mcpServerLaunch, which compares that folder with the one a HOME-only
// server would find. The resulting launch then feeds both mcpConfigSnippet and
// mcpClientEnvironment, so the copied text and a tested process describe the same start. The tool
// table below is separate and passes only through translation. Nothing is cached between calls, so
// a changed storage configuration shows up in the next launch.
struct ToolRow {
    const char* name;
    const char* description; // a table key
};

// clang-format off
constexpr ToolRow toolRows[] = {
    {"list_accounts", "列出全部已接入邮箱、服务商与未读数"},
    {"list_messages", "查询统一收件箱或指定账号/文件夹邮件"},
    {"search_messages", "跨所有邮箱全文检索主题、发件人与正文"},
    {"read_message", "读取完整正文、附件，并自动提取验证码与快递单号"},
    {"sync_accounts", "触发真实 IMAP 增量同步拉取新邮件"},
    {"send_email", "通过任意邮箱发信，支持套用内置/自定义模板"},
    {"mark_messages", "批量标记已读/未读或星标，并同步至服务器"},
    {"list_templates", "获取全部内置与自定义邮件发送模板"},
    {"save_template", "新增或修改自定义发送模板"},
    {"delete_template", "删除指定的自定义模板"},
    {"set_email_label", "为邮件打上红/橙/绿/蓝/紫 5 色标签或清除标签"},
    {"set_email_snooze", "设置邮件待办提醒时间（推迟稍后处理）"},
    {"set_email_note", "为邮件写入或更新仅本地可见的私人备忘录"},
    {"list_todo_emails", "获取当前所有待办提醒与到期邮件清单"},
};
// clang-format on

} // namespace

QString mcpServerProgramPath(const QProcessEnvironment& environment, const QString& programFolder) {
    if (environment.contains(QStringLiteral("TESSARY_SNAPSHOT_DIR"))) return QString::fromUtf8(screenshotMCPServerPath);
    // A plain join of text that never looks at the disk: "/usr/bin" gives "/usr/bin/tessary-mcp".
    return QDir(programFolder).filePath(QStringLiteral("tessary-mcp"));
}

// Needs the application object to exist, since applicationDirPath depends on it.
QString mcpServerProgramPath() {
    return mcpServerProgramPath(QProcessEnvironment::systemEnvironment(), QCoreApplication::applicationDirPath());
}

// The empty path is turned down before the system call, and every failure of access gives the same
// false, whatever the reason. A relative path is taken from the working folder; PATH is not
// searched.
bool isExecutableProgram(const QString& path) {
    return !path.isEmpty() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

std::filesystem::path mcpHomeOnlyDataDirectory(const std::filesystem::path& home) {
    const std::filesystem::path folder = home / ".local" / "share" / "Tessary";
    const TessaryStorageConfig config = StorageLocationManager::loadConfig(folder / "storage-config.json");
    if (config.customDataDirectory) {
        // A value of blanks only counts as unset: " /data/mail " gives "/data/mail", while "  "
        // falls through to the default folder.
        const std::string custom = text::trimmed(*config.customDataDirectory);
        if (!custom.empty()) return custom;
    }
    return folder;
}

namespace {

// Two names of one folder: the same once made absolute, normal and (where they exist) resolved.
bool sameFolder(const std::filesystem::path& one, const std::filesystem::path& other) {
    auto resolved = [](const std::filesystem::path& path) {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
        // When resolving fails, the path is compared as it was passed in, so the answer then rests
        // on its text alone.
        std::string text = (error ? path : absolute).lexically_normal().string();
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        // "/data/mail/" and "/data/mail" come out equal; the size test in the loop keeps the root
        // "/" from shrinking to nothing.
        return text;
    };
    return resolved(one) == resolved(other);
}

// A JSON string value: quotes, backslashes and control characters escaped, the rest (slashes and
// non-ASCII letters too) as written, so an ordinary path is copied character for character.
QString jsonString(const QString& text) { return QString::fromStdString(Json(text.toStdString()).dump()); }

} // namespace

MCPServerLaunch mcpServerLaunch(const QString& programPath, const std::filesystem::path& dataDirectory,
                                const std::filesystem::path& home) {
    MCPServerLaunch launch{.command = programPath};
    // A client starts the server with HOME and a few more only: without the variable it would
    // open (and create) another, empty store.
    if (!sameFolder(dataDirectory, mcpHomeOnlyDataDirectory(home)))
        launch.environment.emplace_back(QStringLiteral("TESSARY_STORAGE_DIR"), QString::fromStdString(dataDirectory.string()));
    // With home /home/a and no custom folder, /home/a/.local/share/Tessary adds no variable, while
    // /data/mail adds TESSARY_STORAGE_DIR=/data/mail. The value is the folder as passed in, not
    // its resolved form.
    return launch;
}

QProcessEnvironment mcpClientEnvironment(const MCPServerLaunch& launch, const QProcessEnvironment& base) {
    QProcessEnvironment environment;
    // A variable missing from `base` stays missing instead of being set to an empty value.
    for (const QString& name : mcpClientInheritedVariables)
        if (base.contains(name)) environment.insert(name, base.value(name));
    // Inserted last, so the launch wins where it names an inherited variable.
    for (const auto& [name, value] : launch.environment) environment.insert(name, value);
    return environment;
}

QString mcpConfigSnippet(const MCPServerLaunch& launch) {
    QStringList arguments;
    // Each argument is quoted on its own before the join: a and b give ["a", "b"], and no
    // arguments give [].
    for (const QString& argument : launch.arguments) arguments << jsonString(argument);
    QString text = QStringLiteral("{\n"
                                  "  \"mcpServers\": {\n"
                                  "    \"tessary\": {\n"
                                  "      \"command\": ") +
                   jsonString(launch.command) + QStringLiteral(",\n      \"args\": [") + arguments.join(QStringLiteral(", ")) +
                   QLatin1Char(']');
    // The comma after "args" is written only together with "env", so the JSON stays valid when
    // there is no environment.
    if (!launch.environment.empty()) {
        text += QStringLiteral(",\n      \"env\": {");
        for (std::size_t i = 0; i < launch.environment.size(); ++i)
            text += (i ? QStringLiteral(",\n        ") : QStringLiteral("\n        ")) + jsonString(launch.environment[i].first) +
                    QStringLiteral(": ") + jsonString(launch.environment[i].second);
        text += QStringLiteral("\n      }");
    }
    return text + QStringLiteral("\n    }\n  }\n}");
}

// Compares no data folders, so this form never carries an "env" object.
QString mcpConfigSnippet(const QString& programPath) { return mcpConfigSnippet(MCPServerLaunch{.command = programPath}); }

std::vector<MCPExposedTool> mcpExposedTools(ResolvedLanguage language) {
    std::vector<MCPExposedTool> tools;
    tools.reserve(std::size(toolRows));
    // Keeps the table's order in every language, which the page relies on when it matches
    // descriptions to its cells by index.
    for (const ToolRow& row : toolRows)
        tools.push_back(
            {QString::fromUtf8(row.name), L10n::textIn(language, QString::fromUtf8(row.description))});
    return tools;
}

QString mcpToolCountHeading(ResolvedLanguage language, int count) {
    const QString n = QString::number(count);
    return L10n::textIn(language, QStringLiteral("已开放的 %1 个 AI Agent 工具"), n);
}

} // namespace tessary
