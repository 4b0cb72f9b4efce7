#include "Views/MessageList/ListHeaderTexts.h"

#include "Localization/L10n.h"

namespace tessary::headertext {

QString searchPlaceholder() {
    return L10n::shared().pick(QStringLiteral("搜索邮件… (Ctrl+F)"),
                               QStringLiteral("Search mail… (Ctrl+F)"),
                               QStringLiteral("メールを検索… (Ctrl+F)"));
}

QString searchTooltip() {
    return L10n::shared().pick(QStringLiteral("支持多关键词搜索，以及 from:发件人、subject:主题、has:attachment、is:unread"),
                               QStringLiteral("Supports keywords and operators: from:, subject:, has:attachment, is:unread"),
                               QStringLiteral("キーワードや from: / subject: / has:attachment / is:unread に対応"));
}

QString saveSearchTooltip() {
    return L10n::shared().pick(QStringLiteral("将当前搜索条件保存为侧边栏「智能筛选」"),
                               QStringLiteral("Save search as a sidebar Smart Filter"),
                               QStringLiteral("この検索条件をスマートフィルタとして保存"));
}

QString selectionModeOffTooltip() {
    return L10n::shared().pick(QStringLiteral("批量多选管理邮件"),
                               QStringLiteral("Multi-select messages"),
                               QStringLiteral("複数選択モード"));
}

QString selectionModeOnTooltip() {
    return L10n::shared().pick(QStringLiteral("退出批量多选模式"),
                               QStringLiteral("Exit multi-select"),
                               QStringLiteral("複数選択を終了"));
}

QString displayOptionsTooltip() {
    return L10n::shared().pick(QStringLiteral("列表展示与排序选项"),
                               QStringLiteral("List display & sort options"),
                               QStringLiteral("一覧の表示・並び替え設定"));
}

QString operatorHint() { return QStringLiteral("from: / subject:"); }

std::vector<SearchChip> searchChips() {
    const L10n& l10n = L10n::shared();
    return {
        {l10n.pick(QStringLiteral("未读"), QStringLiteral("Unread"), QStringLiteral("未読")), QStringLiteral("is:unread ")},
        {l10n.pick(QStringLiteral("含附件"), QStringLiteral("Attachment"), QStringLiteral("添付あり")), QStringLiteral("has:attachment ")},
        {l10n.pick(QStringLiteral("星标"), QStringLiteral("Starred"), QStringLiteral("スター")), QStringLiteral("is:starred ")},
    };
}

QString markAllReadTooltip() {
    return L10n::shared().pick(QStringLiteral("当前列表全部标为已读"),
                               QStringLiteral("Mark all visible as read"),
                               QStringLiteral("表示中をすべて既読にする"));
}

QString sortTooltipPrefix() {
    return L10n::shared().pick(QStringLiteral("排序方式："),
                               QStringLiteral("Sort: "),
                               QStringLiteral("並び順："));
}

QString allPillLabel() { return L10n::shared().t(QStringLiteral("全部")); }

QString attachmentReturnText() {
    return L10n::shared().pick(QStringLiteral("来自附件中心 · 搜索含附件邮件"),
                               QStringLiteral("From Attachments · Searching mail with attachments"),
                               QStringLiteral("添付センターから検索中"));
}

QString backToAttachments() {
    return L10n::shared().pick(QStringLiteral("返回附件中心"),
                               QStringLiteral("Back to Attachments"),
                               QStringLiteral("添付へ戻る"));
}

QString closeReturnBannerLabel() { return L10n::shared().t(QStringLiteral("关闭返回提示")); }

QString matchCount(std::int64_t n) {
    const QString value = QString::number(n);
    return L10n::shared().t(QStringLiteral("已筛选出 %1 封匹配邮件"), value);
}

QString resetFilters() {
    return L10n::shared().pick(QStringLiteral("重置筛选"),
                               QStringLiteral("Reset"),
                               QStringLiteral("リセット"));
}

QString trashCount(std::int64_t n) {
    const QString value = QString::number(n);
    return L10n::shared().t(QStringLiteral("废纸篓共 %1 封邮件"), value);
}

QString emptyTrashButton() {
    return L10n::shared().pick(QStringLiteral("清空废纸篓"),
                               QStringLiteral("Empty Trash"),
                               QStringLiteral("ゴミ箱を空にする"));
}

QString emptyTrashTitle() {
    return L10n::shared().pick(QStringLiteral("确定永久清空废纸篓吗？"),
                               QStringLiteral("Permanently empty Trash?"),
                               QStringLiteral("ゴミ箱を完全に空にしますか？"));
}

QString emptyTrashMessage() {
    return L10n::shared().pick(QStringLiteral("将同时清除本地和邮箱服务器上的废纸篓邮件，无法撤销。"),
                               QStringLiteral("Messages will be permanently deleted both locally and on the mail server. This cannot be undone."),
                               QStringLiteral("ローカルおよびサーバー上のゴミ箱のメールが完全に削除されます。元に戻せません。"));
}

QString emptyTrashConfirm() {
    return L10n::shared().pick(QStringLiteral("永久清空"),
                               QStringLiteral("Empty Permanently"),
                               QStringLiteral("完全に削除"));
}

QString cancelButton() { return L10n::shared().t(QStringLiteral("取消")); }

QString saveSearchTitle() {
    return L10n::shared().pick(QStringLiteral("保存为侧边栏智能筛选"),
                               QStringLiteral("Save as Smart Filter"),
                               QStringLiteral("スマートフィルタとして保存"));
}

QString saveSearchPlaceholder() {
    return L10n::shared().pick(QStringLiteral("筛选名称（例如：电子发票）"),
                               QStringLiteral("Filter name (e.g. Invoices)"),
                               QStringLiteral("フィルタ名（例：請求書）"));
}

QString saveButton() { return L10n::shared().t(QStringLiteral("保存")); }

QString saveSearchMessage(const QString& query) {
    const QString value = query;
    return L10n::shared().t(QStringLiteral("搜索条件「%1」将常驻左侧边栏，随时一键筛选。"), value);
}

QString displayOptionsTitle() {
    return L10n::shared().pick(QStringLiteral("列表展示选项"),
                               QStringLiteral("List Display Options"),
                               QStringLiteral("一覧の表示設定"));
}

QString resetDefaults() { return L10n::shared().t(QStringLiteral("恢复默认")); }

QString densityCaption() { return L10n::shared().t(QStringLiteral("列表密度")); }

QString previewCaption() {
    return L10n::shared().pick(QStringLiteral("正文摘要行数"),
                               QStringLiteral("Preview Lines"),
                               QStringLiteral("本文プレビュー行数"));
}

QString previewSegment(int lines) {
    switch (lines) {
    case 0: return L10n::shared().pick(QStringLiteral("关"), QStringLiteral("Off"), QStringLiteral("オフ"));
    case 1: return L10n::shared().pick(QStringLiteral("1 行"), QStringLiteral("1"), QStringLiteral("1行"));
    case 2: return L10n::shared().pick(QStringLiteral("2 行"), QStringLiteral("2"), QStringLiteral("2行"));
    default: return L10n::shared().pick(QStringLiteral("3 行"), QStringLiteral("3"), QStringLiteral("3行"));
    }
}

QString primaryLineCaption() {
    return L10n::shared().pick(QStringLiteral("首行突出显示"),
                               QStringLiteral("Primary Line"),
                               QStringLiteral("1 行目の表示"));
}

QString senderFirst() {
    return L10n::shared().pick(QStringLiteral("发件人优先"),
                               QStringLiteral("Sender First"),
                               QStringLiteral("差出人優先"));
}

QString subjectFirst() {
    return L10n::shared().pick(QStringLiteral("主题优先"),
                               QStringLiteral("Subject First"),
                               QStringLiteral("件名優先"));
}

QString autoReadCaption() {
    return L10n::shared().pick(QStringLiteral("选中自动标已读"),
                               QStringLiteral("Auto Mark as Read"),
                               QStringLiteral("選択時に自動で既読"));
}

QString groupByDateSwitch() {
    return L10n::shared().pick(QStringLiteral("按日期分组（今天 / 昨天）"),
                               QStringLiteral("Group by Date (Today / Yesterday)"),
                               QStringLiteral("日付でグループ化（今日 / 昨日）"));
}

QString foldConversationsSwitch() {
    return L10n::shared().pick(QStringLiteral("按同主题会话折叠"),
                               QStringLiteral("Fold Conversation Threads"),
                               QStringLiteral("スレッドでまとめる"));
}

QString senderAvatarsSwitch() {
    return L10n::shared().pick(QStringLiteral("显示发件人头像（关=双按钮左槽）"),
                               QStringLiteral("Show Sender Avatars"),
                               QStringLiteral("差出人アバターを表示"));
}

QString smartPillsSwitch() {
    return L10n::shared().pick(QStringLiteral("显示验证码 / 快递快捷胶囊"),
                               QStringLiteral("Show Smart OTP / Tracking Pills"),
                               QStringLiteral("認証コード・追跡番号チップを表示"));
}

QString accountBadgeSwitch() {
    return L10n::shared().pick(QStringLiteral("统一收件箱显示邮箱角标"),
                               QStringLiteral("Show Account Badge in Unified View"),
                               QStringLiteral("統合受信箱でアカウント名を表示"));
}

QString markAllUnreadButton(std::int64_t n) {
    const QString value = QString::number(n);
    return L10n::shared().t(QStringLiteral("将当前 %1 封未读全部标为已读"), value);
}

} // namespace tessary::headertext
