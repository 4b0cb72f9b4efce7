// The help centre's tables and search.
#include "Views/Workspace/HelpCenterContent.h"

#include "Localization/KeyCaption.h"
#include "Localization/L10n.h"

#include <algorithm>
#include <initializer_list>

namespace tessary {

namespace {

struct Text {
    const char* chinese;
    const char* english;
    const char* japanese;
};

struct TopicRow {
    const char* id;
    const char* icon;
    AccountColor tint;
    Text title;
    Text summary;
    std::initializer_list<Text> steps;
};

struct ShortcutRow {
    const char* keys;
    Text title;
};

// "%1" stands for what the privacy lock asks for.
// clang-format off
const TopicRow topicRows[] = {
    {"accounts", "person.crop.circle.badge.plus", AccountColor::blue,
     {"接入多邮箱账号（国内授权码 & 海外 OAuth 2.0）", "Connect Multiple Accounts (OAuth 2.0 & IMAP/SMTP)", "複数メールアカウントの連携（OAuth 2.0 & IMAP/SMTP）"},
     {"支持 QQ、163/126、阿里/腾讯企业邮、Gmail、Outlook、iCloud 及任意自定义 IMAP/SMTP。", "Supports Gmail, Outlook, iCloud, QQ, NetEase 163/126, Alibaba/Tencent Exmail, and custom IMAP/SMTP.", "Gmail・Outlook・iCloud・QQ・163/126・各種企業メールや独自 IMAP/SMTP に対応。"},
     {
         {"点击右上角 + 或按 ⌘⇧A 打开添加账号向导，输入邮箱即可自动识别服务器配置。", "Click + in the top bar or press ⌘⇧A to add an account; server settings are auto-detected.", "右上の + または ⌘⇧A で追加ウィザードを開くと、サーバー設定を自動検出します。"},
         {"QQ / 163 / 126 邮箱请先在网页端开启 IMAP 服务，并填入 16 位授权码（非登录密码）。", "For QQ / 163 / 126 / iCloud, enable IMAP and enter your app-specific password or authorization code.", "QQ / 163 / iCloud などでは IMAP を有効にし、アプリ専用パスワード／認証コードを入力してください。"},
         {"Gmail 与 Outlook 支持标准 OAuth 2.0 浏览器一键授权，无需明文密码。", "Gmail and Outlook support standard OAuth 2.0 browser sign-in without storing plain passwords.", "Gmail と Outlook は安全な OAuth 2.0 ブラウザ認証に対応しています。"},
         {"在账号高级设置中可配置自定义回复地址 (Reply-To) 及多个发件别名。", "Configure custom Reply-To addresses, sender aliases, and signatures in Account Settings.", "詳細設定から Reply-To アドレス・送信エイリアス・署名を構成できます。"},
     }},
    {"compose", "pencil.and.outline", AccountColor::purple,
     {"高效写信：富文本、多签名档、定时与分别发送", "Fast Composing: Rich Text, Signatures, Scheduling & Individual Send", "快適な作成：リッチテキスト・複数署名・予約送信・個別送信"},
     {"支持独立多窗口写信、所见即所得排版与 Markdown 双模式自由切换。", "Standalone compose windows, WYSIWYG rich text & Markdown toggle, and faithful HTML quoting.", "独立ウィンドウでの作成、リッチテキスト / Markdown 切替、HTML 完全保持引用に対応。"},
     {
         {"按 ⌘N 或单键 C 打开独立写信窗口，可同时撰写多封邮件不阻塞主窗口阅读。", "Press ⌘N or C to open a standalone compose window without blocking your inbox.", "⌘N または C キーで独立した作成ウィンドウを開き、受信箱を見ながら作成できます。"},
         {"富文本工具栏支持字号、文字色、背景高亮、商务表格、超链接与正文内嵌图片；右侧可一键切换 Markdown。", "Insert tables, links, inline images, and colors in rich text, or switch to Markdown with live preview.", "文字サイズ・色・表・リンク・インライン画像に対応し、ワンクリックで Markdown へ切替可能。"},
         {"支持每账号管理多套签名档、定时发送、分别发送（群发单显）、防漏附件提醒与每 25 秒自动存草稿。", "Includes per-account signatures, scheduled send, individual recipients, missing-attachment guard, and auto-draft.", "アカウント別署名・予約送信・個別送信・添付忘れ防止・自動下書き保存を備えています。"},
     }},
    {"triage", "tray.full.fill", AccountColor::orange,
     {"收件箱整理：悬停快操、单键键盘流、标签与智能筛选", "Inbox Triage: Hover Actions, Single-Key Flow, Labels & Smart Searches", "受信箱整理：ホバー操作・単キー操作・ラベル・スマート検索"},
     {"像专业桌面客户端一样高效清空收件箱，不错过任何待办。", "Reach Inbox Zero effortlessly with J/K navigation, hover buttons, snooze, and saved filters.", "J/K 移動・ホバーボタン・スヌーズ・保存検索で効率よくメールを整理。"},
     {
         {"鼠标悬停任意邮件行即可一键切换已读、星标、归档或删除；也可直接按 J/K/E/S/U/R/F/C 单键极速处理。", "Hover over any message row for 1-click Read/Star/Archive/Delete, or use J/K/E/S/U/R/F/C shortcuts.", "メール行にカーソルを合わせるだけで既読・スター・アーカイブ・削除ができ、J/K/E/S/U/R/F/C にも対応。"},
         {"右键任意邮件或点正文右上角 ⋯ 可打上 5 色分类标签、设定稍后提醒 (Snooze) 或写入私人备注。", "Right-click any message to apply color labels, snooze reminders, or private local notes.", "右クリックからカラーラベル・スヌーズ通知・ローカルメモを設定できます。"},
         {"在列表搜索框输入条件（如 from: / subject: / has:attachment / is:unread）后点书签图标，可保存为永久「智能筛选」。", "Save complex search queries (from:, subject:, has:attachment, is:unread) to the sidebar with the bookmark icon.", "検索条件（from: / subject: / has:attachment / is:unread）をブックマークしてサイドバーに保存できます。"},
     }},
    {"privacy", "lock.shield.fill", AccountColor::green,
     {"隐私防护、后台常驻收信与自动更新", "Privacy, Background Sync & Auto-Updates", "プライバシー保護・常駐受信・自動アップデート"},
     {"全本地加密存储、防追踪像素屏蔽、%1应用锁与自定义保存目录。", "100% local AES-256-GCM encryption, tracker blocking, %1 lock, system tray sync, and custom storage folders.", "ローカル AES-256-GCM 暗号化、トラッカー遮断、%1ロック、システムトレイ常駐・保存先の移行。"},
     {
         {"关闭主窗口后自动在系统托盘常驻并保持 IMAP IDLE 实时秒推与防追踪像素屏蔽。", "Closing the main window keeps Tessary alive in the system tray with live IMAP IDLE push and tracker blocking.", "ウィンドウを閉じてもシステムトレイに常駐し、IMAP IDLE 即時受信とトラッカー遮断を継続します。"},
         {"按 ⌘⌃L 可立即隐私锁定窗口，点击解锁按钮后通过 %1 解锁。", "Press ⌘⌃L anytime to lock Tessary; unlock it with %1.", "⌘⌃L で即座に画面をロックし、%1で解除できます。"},
         {"支持中/英/日三语默认跟随系统，并在启动及每 6 小时自动检测官网新版本。", "Automatically follows your system language (EN / JA / ZH) and checks for verified updates every 6 hours.", "日本語・英語・中国語は OS 設定に自動追従し、起動時および 6 時間ごとに自動更新を確認します。"},
     }},
    {"mcp", "cpu.fill", AccountColor::indigo,
     {"AI Agent 接入（tessary-mcp 14 个工具）", "AI Agent Integration (14 Native MCP Tools)", "AI エージェント連携（14 個のネイティブ MCP ツール）"},
     {"让 Antigravity、Claude Desktop、Cursor 等 AI 助手安全读写和整理你的邮箱。", "Connect Antigravity, Claude Desktop, Cursor, or Codex CLI directly to your local inbox.", "Antigravity・Claude Desktop・Cursor・Codex CLI をローカル受信箱へ安全に接続。"},
     {
         {"在左侧「效率工具 → MCP · AI Agent」页面一键复制标准 JSON 配置。", "Open Tools → MCP · AI Agent in the sidebar to copy the ready-to-use JSON snippet.", "サイドバーの「MCP · AI Agent」から設定 JSON をワンクリックコピーできます。"},
         {"支持查询账号、检索与阅读邮件、提取验证码、发送邮件、套用模板，以及打标签、设稍后提醒与写入备注。", "Supports listing accounts, searching & reading mail, extracting OTP codes, sending/templates, labels, snooze, and notes.", "アカウント一覧、検索・閲覧、認証コード抽出、送信・テンプレート、ラベル・スヌーズ・メモに対応。"},
     }},
};

constexpr ShortcutRow shortcutRows[] = {
    {"J / K / ↓ / ↑", "下一封 / 上一封邮件", "Next / Previous Message", "次 / 前のメッセージ"},
    {"C / ⌘ N", "撰写新邮件", "Compose New Email", "新規メール作成"},
    {"R / A / F", "回复 / 全部回复 / 转发", "Reply / Reply All / Forward", "返信 / 全員に返信 / 転送"},
    {"E / ⌘ E", "归档当前邮件（可 ⌘Z 撤销）", "Archive Message (⌘Z to Undo)", "アーカイブ（⌘Z で取消）"},
    {"S / ⌘ ⇧ L", "切换星标", "Toggle Star", "スターを切り替え"},
    {"U / ⌘ ⇧ U", "切换已读 / 未读", "Toggle Read / Unread", "既読 / 未読を切り替え"},
    {"/  /  ⌘ F", "聚焦搜索邮件列表", "Focus Search Bar", "検索欄へフォーカス"},
    {"?  /  ⌘ ⇧ /", "打开快捷键速查面板", "Keyboard Shortcut Guide", "ショートカット一覧を表示"},
    {"⌘ 1 ~ 6", "收件箱 / 未读 / 星标 / 已发送 / 草稿 / 待办提醒", "Inbox / Unread / Starred / Sent / Drafts / To-Do", "受信箱 / 未読 / スター / 送信済 / 下書き / ToDo"},
    {"⌘ R", "立即同步全部邮箱", "Sync All Accounts", "全アカウントを同期"},
    {"⌘ K", "唤出快捷命令面板", "Open Command Palette", "コマンドパレットを開く"},
    {"⌘ ⌥ F", "在当前邮件正文中查找", "Find Inside Current Email", "本文内を検索"},
    {"⌘ Z", "撤销刚刚的删除或归档", "Undo Delete / Archive", "削除・アーカイブを取り消す"},
    {"⌘ \\", "进入 / 退出沉浸专注阅读", "Toggle Zen Focus Mode", "集中モード切替"},
    {"⌘ ⌃ L", "立即隐私锁定 Tessary", "Lock Tessary Now", "プライバシーロック"},
    {"⌘ + / - / 0", "放大 / 缩小 / 重置正文字号", "Zoom In / Out / Reset Font", "文字サイズ拡大 / 縮小 / リセット"},
};
// clang-format on

QString shown(ResolvedLanguage language, const Text& text, const QString& lockLabel = {}) {
    QString picked = L10n::pick(language, QString::fromUtf8(text.chinese), QString::fromUtf8(text.english),
                                QString::fromUtf8(text.japanese));
    if (picked.contains(QStringLiteral("%1"))) picked = picked.arg(lockLabel);
    return linuxKeyCaption(picked);
}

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
    std::erase_if(topics, [&](const HelpTopic& topic) {
        return !holds(topic.title, trimmed) && !holds(topic.summary, trimmed) &&
               std::none_of(topic.steps.begin(), topic.steps.end(), [&](const QString& step) { return holds(step, trimmed); });
    });
    return topics;
}

std::vector<HelpShortcut> filteredHelpShortcuts(std::vector<HelpShortcut> shortcuts, const QString& query) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) return shortcuts;
    std::erase_if(shortcuts, [&](const HelpShortcut& row) { return !holds(row.keys, trimmed) && !holds(row.title, trimmed); });
    return shortcuts;
}

} // namespace tessary
