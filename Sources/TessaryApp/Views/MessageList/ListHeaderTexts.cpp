/*
 * Supplies the display texts of the list header, its banners and its options by looking up a
 * Chinese key in L10n at each call. Nothing is cached here, so a caller sees a new language only
 * when it asks again, as the banners do in refresh(). The literals are lookup keys: changing one
 * means changing the translation table with it.
 */
#include "Views/MessageList/ListHeaderTexts.h"

#include "Localization/L10n.h"

namespace tessary::headertext {

QString searchPlaceholder() {
    return L10n::shared().t(QStringLiteral("搜索邮件… (Ctrl+F)"));
}

QString searchTooltip() {
    // The four operators in this text are typed literally into the search field, so a translation
    // must keep them unchanged.
    return L10n::shared().t(
        QStringLiteral("支持多关键词搜索，以及 from:发件人、subject:主题、has:attachment、is:unread"));
}

QString saveSearchTooltip() {
    return L10n::shared().t(QStringLiteral("将当前搜索条件保存为侧边栏「智能筛选」"));
}

QString selectionModeOffTooltip() {
    return L10n::shared().t(QStringLiteral("批量多选管理邮件"));
}

QString selectionModeOnTooltip() {
    return L10n::shared().t(QStringLiteral("退出批量多选模式"));
}

QString displayOptionsTooltip() {
    return L10n::shared().t(QStringLiteral("列表展示与排序选项"));
}

// Not looked up, because the operators are search syntax and read the same in each language.
QString operatorHint() { return QStringLiteral("from: / subject:"); }

// Pairs a translated label with query text that stays untranslated. The trailing space separates
// the operator from what follows: "is:unread " and then "invoice" gives "is:unread invoice".
std::vector<SearchChip> searchChips() {
    const L10n& l10n = L10n::shared();
    return {
        {l10n.t(QStringLiteral("未读")), QStringLiteral("is:unread ")},
        {l10n.t(QStringLiteral("含附件@@列表筛选")), QStringLiteral("has:attachment ")},
        {l10n.t(QStringLiteral("星标@@列表筛选")), QStringLiteral("is:starred ")},
    };
}

QString markAllReadTooltip() {
    return L10n::shared().t(QStringLiteral("当前列表全部标为已读"));
}

QString sortTooltipPrefix() {
    return L10n::shared().t(QStringLiteral("排序方式："));
}

QString allPillLabel() { return L10n::shared().t(QStringLiteral("全部")); }

QString attachmentReturnText() {
    return L10n::shared().t(QStringLiteral("来自附件中心 · 搜索含附件邮件"));
}

QString backToAttachments() {
    return L10n::shared().t(QStringLiteral("返回附件中心"));
}

QString closeReturnBannerLabel() { return L10n::shared().t(QStringLiteral("关闭返回提示")); }

QString matchCount(std::int64_t n) {
    // QString::number ignores the locale and adds no grouping, so 12345 appears as "12345". The %1
    // lets each translation place the number where its grammar needs it.
    const QString value = QString::number(n);
    return L10n::shared().t(QStringLiteral("已筛选出 %1 封匹配邮件"), value);
}

QString resetFilters() {
    return L10n::shared().t(QStringLiteral("重置筛选"));
}

QString trashCount(std::int64_t n) {
    const QString value = QString::number(n);
    return L10n::shared().t(QStringLiteral("废纸篓共 %1 封邮件"), value);
}

QString emptyTrashButton() {
    return L10n::shared().t(QStringLiteral("清空废纸篓"));
}

QString emptyTrashTitle() {
    return L10n::shared().t(QStringLiteral("确定永久清空废纸篓吗？"));
}

QString emptyTrashMessage() {
    // The wording says that both the local and the server copies go for good, so it has to change
    // together with what emptying does.
    return L10n::shared().t(QStringLiteral("将同时清除本地和邮箱服务器上的废纸篓邮件，无法撤销。"));
}

QString emptyTrashConfirm() {
    // The part after "@@" belongs to the key and sets it apart from the bare words, so this button
    // can have a translation of its own.
    return L10n::shared().t(QStringLiteral("永久清空@@清空确认"));
}

QString cancelButton() { return L10n::shared().t(QStringLiteral("取消")); }

QString saveSearchTitle() {
    return L10n::shared().t(QStringLiteral("保存为侧边栏智能筛选"));
}

QString saveSearchPlaceholder() {
    return L10n::shared().t(QStringLiteral("筛选名称（例如：电子发票）"));
}

QString saveButton() { return L10n::shared().t(QStringLiteral("保存")); }

QString saveSearchMessage(const QString& query) {
    const QString value = query;
    return L10n::shared().t(QStringLiteral("搜索条件「%1」将常驻左侧边栏，随时一键筛选。"), value);
}

QString displayOptionsTitle() {
    return L10n::shared().t(QStringLiteral("列表展示选项"));
}

QString resetDefaults() { return L10n::shared().t(QStringLiteral("恢复默认")); }

QString densityCaption() { return L10n::shared().t(QStringLiteral("列表密度")); }

QString previewCaption() {
    return L10n::shared().t(QStringLiteral("正文摘要行数"));
}

QString previewSegment(int lines) {
    switch (lines) {
    case 0:
        return L10n::shared().t(QStringLiteral("关"));
    case 1:
        return L10n::shared().t(QStringLiteral("1 行"));
    case 2:
        return L10n::shared().t(QStringLiteral("2 行"));
    // Also catches values outside 0 to 3: both 5 and -1 get the three-line text.
    default:
        return L10n::shared().t(QStringLiteral("3 行"));
    }
}

QString primaryLineCaption() {
    return L10n::shared().t(QStringLiteral("首行突出显示"));
}

QString senderFirst() {
    return L10n::shared().t(QStringLiteral("发件人优先"));
}

QString subjectFirst() {
    return L10n::shared().t(QStringLiteral("主题优先"));
}

QString autoReadCaption() {
    return L10n::shared().t(QStringLiteral("选中自动标已读"));
}

QString groupByDateSwitch() {
    return L10n::shared().t(QStringLiteral("按日期分组（今天 / 昨天）"));
}

QString foldConversationsSwitch() {
    return L10n::shared().t(QStringLiteral("按同主题会话折叠"));
}

QString senderAvatarsSwitch() {
    // The key also tells what the off state shows: a left slot with two buttons in place of the
    // avatar.
    return L10n::shared().t(QStringLiteral("显示发件人头像（关=双按钮左槽）"));
}

QString smartPillsSwitch() {
    return L10n::shared().t(QStringLiteral("显示验证码 / 快递快捷胶囊"));
}

QString accountBadgeSwitch() {
    return L10n::shared().t(QStringLiteral("统一收件箱显示邮箱角标"));
}

QString markAllUnreadButton(std::int64_t n) {
    // Zero gets no special wording, so whether to offer the button at all is up to the caller.
    const QString value = QString::number(n);
    return L10n::shared().t(QStringLiteral("将当前 %1 封未读全部标为已读"), value);
}

} // namespace tessary::headertext
