// The help centre's tables and search.
#include "Views/Workspace/HelpCenterContent.h"

#include "Localization/KeyCaption.h"
#include "Localization/L10n.h"

#include <algorithm>
#include <initializer_list>

namespace tessary {

namespace {

// Keeps the help topics and shortcut rows as static tables of source strings and turns them into
// display values on request. helpTopics and helpShortcuts walk the tables through shown, which
// looks a string up in the requested language and then rewrites its key chords for this desktop.
// The two filters work on those finished lists, so a search matches what the reader sees and not
// the source strings. Nothing is cached, so a change of language takes a fresh call.
struct Text {
    const char* key;
};

// The steps member merely refers to an array that lives as long as the object it was initialised
// with. That holds for the static table below, but copying a row out of a local table would leave
// its steps dangling.
struct TopicRow {
    const char* id;
    const char* icon;
    AccountColor tint;
    Text title;
    Text summary;
    std::initializer_list<Text> steps;
};

// The title is looked up per language, while keys goes straight to linuxKeyCaption without
// translation.
struct ShortcutRow {
    const char* keys;
    Text title;
};

// "%1" stands for what the privacy lock asks for.
// clang-format off
const TopicRow topicRows[] = {
    {"accounts", "person.crop.circle.badge.plus", AccountColor::blue,
     {"接入多邮箱账号（国内授权码 & 海外 OAuth 2.0）"},
     {"支持 QQ、163/126、阿里/腾讯企业邮、Gmail、Outlook、iCloud 及任意自定义 IMAP/SMTP。"},
     {
         {"点击右上角 + 或按 ⌘⇧A 打开添加账号向导，输入邮箱即可自动识别服务器配置。"},
         {"QQ / 163 / 126 邮箱请先在网页端开启 IMAP 服务，并填入 16 位授权码（非登录密码）。"},
         {"Gmail 与 Outlook 支持标准 OAuth 2.0 浏览器一键授权，无需明文密码。"},
         {"在账号高级设置中可配置自定义回复地址 (Reply-To) 及多个发件别名。"},
     }},
    {"compose", "pencil.and.outline", AccountColor::purple,
     {"高效写信：富文本、多签名档、定时与分别发送"},
     {"支持独立多窗口写信、所见即所得排版与 Markdown 双模式自由切换。"},
     {
         {"按 ⌘N 或单键 C 打开独立写信窗口，可同时撰写多封邮件不阻塞主窗口阅读。"},
         {"富文本工具栏支持字号、文字色、背景高亮、商务表格、超链接与正文内嵌图片；右侧可一键切换 Markdown。"},
         {"支持每账号管理多套签名档、定时发送、分别发送（群发单显）、防漏附件提醒与每 25 秒自动存草稿。"},
     }},
    {"triage", "tray.full.fill", AccountColor::orange,
     {"收件箱整理：悬停快操、单键键盘流、标签与智能筛选"},
     {"像专业桌面客户端一样高效清空收件箱，不错过任何待办。"},
     {
         {"鼠标悬停任意邮件行即可一键切换已读、星标、归档或删除；也可直接按 J/K/E/S/U/R/F/C 单键极速处理。"},
         {"右键任意邮件或点正文右上角 ⋯ 可打上 5 色分类标签、设定稍后提醒 (Snooze) 或写入私人备注。"},
         {"在列表搜索框输入条件（如 from: / subject: / has:attachment / is:unread）后点书签图标，可保存为永久「智能筛选」。"},
     }},
    {"privacy", "lock.shield.fill", AccountColor::green,
     {"隐私防护、后台常驻收信与自动更新"},
     {"全本地加密存储、防追踪像素屏蔽、%1应用锁与自定义保存目录。"},
     {
         {"关闭主窗口后自动在系统托盘常驻并保持 IMAP IDLE 实时秒推与防追踪像素屏蔽。"},
         {"按 ⌘⌃L 可立即隐私锁定窗口，点击解锁按钮后通过 %1 解锁。"},
         {"支持中/英/日三语默认跟随系统，并在启动及每 6 小时自动检测官网新版本。"},
     }},
    {"mcp", "cpu.fill", AccountColor::indigo,
     {"AI Agent 接入（tessary-mcp 14 个工具）"},
     {"让 Antigravity、Claude Desktop、Cursor 等 AI 助手安全读写和整理你的邮箱。"},
     {
         {"在左侧「效率工具 → MCP · AI Agent」页面一键复制标准 JSON 配置。"},
         {"支持查询账号、检索与阅读邮件、提取验证码、发送邮件、套用模板，以及打标签、设稍后提醒与写入备注。"},
     }},
};

// A title is handed to the lookup whole, including any part from @@ on, so editing one changes the
// key that is looked up. The order here is the order on the page.
constexpr ShortcutRow shortcutRows[] = {
    {"J / K / ↓ / ↑", "下一封 / 上一封邮件"},
    {"C / ⌘ N", "撰写新邮件@@帮助"},
    {"R / A / F", "回复 / 全部回复 / 转发"},
    {"E / ⌘ E", "归档当前邮件（可 ⌘Z 撤销）"},
    {"S / ⌘ ⇧ L", "切换星标"},
    {"U / ⌘ ⇧ U", "切换已读 / 未读"},
    {"/  /  ⌘ F", "聚焦搜索邮件列表"},
    {"?  /  ⌘ ⇧ /", "打开快捷键速查面板"},
    {"⌘ 1 ~ 6", "收件箱 / 未读 / 星标 / 已发送 / 草稿 / 待办提醒"},
    {"⌘ R", "立即同步全部邮箱@@帮助"},
    {"⌘ K", "唤出快捷命令面板"},
    {"⌘ ⌥ F", "在当前邮件正文中查找@@帮助"},
    {"⌘ Z", "撤销刚刚的删除或归档"},
    {"⌘ \\", "进入 / 退出沉浸专注阅读@@帮助"},
    {"⌘ ⌃ L", "立即隐私锁定 Tessary@@帮助"},
    {"⌘ + / - / 0", "放大 / 缩小 / 重置正文字号"},
};
// clang-format on

QString shown(ResolvedLanguage language, const Text& text, const QString& lockLabel = {}) {
    // The lookup comes first and fills %1 with the lock label; the chord conversion then runs on
    // the finished sentence, so chords in the middle of a translated step are converted too.
    return linuxKeyCaption(L10n::textIn(language, QString::fromUtf8(text.key), lockLabel));
}

// The query is matched as one piece, not word by word: "gmail outlook" does not find a text that
// reads "Gmail, Outlook".
bool holds(const QString& text, const QString& query) {
    return text.contains(query, Qt::CaseInsensitive);
}

} // namespace

std::vector<HelpTopic> helpTopics(ResolvedLanguage language, const QString& lockLabel) {
    std::vector<HelpTopic> topics;
    for (const TopicRow& row : topicRows) {
        HelpTopic topic{.id = QString::fromUtf8(row.id),
                        .icon = QString::fromUtf8(row.icon),
                        .tint = row.tint,
                        .title = shown(language, row.title, lockLabel),
                        .summary = shown(language, row.summary, lockLabel)};
        // The order of the steps matters, because the page numbers them by position.
        for (const Text& step : row.steps) topic.steps << shown(language, step, lockLabel);
        topics.push_back(std::move(topic));
    }
    return topics;
}

std::vector<HelpShortcut> helpShortcuts(ResolvedLanguage language) {
    std::vector<HelpShortcut> shortcuts;
    for (const ShortcutRow& row : shortcutRows)
        shortcuts.push_back({linuxKeyCaption(QString::fromUtf8(row.keys)), shown(language, row.title)});
    return shortcuts;
}

std::vector<HelpTopic> filteredHelpTopics(std::vector<HelpTopic> topics, const QString& query) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) return topics;
    // A topic with one matching text stays complete, with all its steps. Its id and icon are not
    // searched, so an internal name cannot cause a hit.
    std::erase_if(topics, [&](const HelpTopic& topic) {
        return !holds(topic.title, trimmed) && !holds(topic.summary, trimmed) &&
               std::none_of(topic.steps.begin(), topic.steps.end(), [&](const QString& step) { return holds(step, trimmed); });
    });
    return topics;
}

std::vector<HelpShortcut> filteredHelpShortcuts(std::vector<HelpShortcut> shortcuts, const QString& query) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) return shortcuts;
    // The chord is compared in its converted form, so a symbol that linuxKeyCaption replaced no
    // longer matches.
    std::erase_if(shortcuts, [&](const HelpShortcut& row) { return !holds(row.keys, trimmed) && !holds(row.title, trimmed); });
    return shortcuts;
}

} // namespace tessary
