// The names of enumerations shown to the user: table keys, looked up in the language in effect.
#include "ViewModels/LocalizedNames.h"

#include "Localization/L10n.h"

#include <cstddef>

namespace tessary {
namespace {

struct Names {
    const char* key;
};

// The lookup runs on each call and nothing is stored here, so a text fetched after a language
// change is in the new language, while strings the callers already hold stay as they were. The
// keys are UTF-8 bytes, hence fromUtf8.
QString shown(const Names& names) {
    return L10n::shared().t(QString::fromUtf8(names.key));
}

// The enumerator's numeric value is the row number, so a table needs one row per enumerator, in
// declaration order, starting at 0. SnoozePreset::tomorrowMorning is 2 and picks the third row,
// "明早 09:00". N is only deduced and never compared with the value, and any enumeration is accepted
// with any table, so the compiler does not notice a missing row or a wrong pairing.
template <typename E, std::size_t N> const Names& namesOf(const Names (&names)[N], E value) {
    return names[static_cast<std::size_t>(value)];
}

// clang-format off
constexpr Names messageSortOrderTitles[] = {
    {"最新优先"},  // newest
    {"最早优先"},  // oldest
    {"未读优先"},  // unreadFirst
    {"发件人 A–Z"},  // senderAsc
    {"邮件大小"},  // largestFirst
};
constexpr Names listDensityTitles[] = {
    {"舒适"},  // comfortable
    {"紧凑"},  // compact
};
constexpr Names visualVibeTitles[] = {
    {"极简瑞士"},  // swiss
    {"流光暗夜"},  // aurora
    {"暖纸手账"},  // warmPaper
    {"终端极客"},  // cyberMono
    {"松烟墨韵"},  // inkBamboo
    {"樱花奶霜"},  // sakuraCream
    {"琥珀日落"},  // amberSunset
    {"深海午夜"},  // oceanMidnight
};
// Row for row parallel to visualVibeTitles: both are indexed by the same VisualVibe, so a style
// added or moved in one has to be added or moved in the other.
constexpr Names visualVibeSubtitles[] = {
    {"清爽克制 · 原生高效"},  // swiss
    {"流动光晕 · 紫蓝星云"},  // aurora
    {"温暖书纸 · 衬线阅读"},  // warmPaper
    {"等宽锐利 · 霓虹青绿"},  // cyberMono
    {"东方竹青 · 宣纸护眼"},  // inkBamboo
    {"柔雾樱粉 · 轻盈奶霜"},  // sakuraCream
    {"暖杏金沙 · 落日琥珀"},  // amberSunset
    {"冰川雾蓝 · 静谧专注"},  // oceanMidnight
};
// Here manual comes first, at row 0; in the autoMarkReadDelay tables manual is the last row. Rows
// therefore cannot be copied between them by position.
constexpr Names autoSyncIntervalDisplayNames[] = {
    {"仅手动收信"},  // manual
    {"每 1 分钟"},  // oneMinute
    {"每 3 分钟（推荐）"},  // threeMinutes
    {"每 5 分钟"},  // fiveMinutes
    {"每 15 分钟"},  // fifteenMinutes
};
constexpr Names autoSyncIntervalShortLabels[] = {
    {"手动收信"},  // manual
    {"每1分钟自动"},  // oneMinute
    {"每3分钟自动"},  // threeMinutes
    {"每5分钟自动"},  // fiveMinutes
    {"每15分钟自动"},  // fifteenMinutes
};
constexpr Names undoSendDelayDisplayNames[] = {
    {"关闭（立即发送）"},  // off
    {"5 秒内可撤销（推荐）"},  // fiveSeconds
    {"10 秒内可撤销"},  // tenSeconds
};
// The whole string is handed to the lookup as the key, including "@@" and what follows it.
constexpr Names undoSendDelayShortLabels[] = {
    {"关闭@@设置"},  // off
    {"5 秒"},  // fiveSeconds
    {"10 秒"},  // tenSeconds
};
constexpr Names autoMarkReadDelayDisplayNames[] = {
    {"选中立即标为已读"},  // immediate
    {"停留 2 秒后标为已读"},  // twoSeconds
    {"停留 5 秒后标为已读"},  // fiveSeconds
    {"不自动标为已读（手动）"},  // manual
};
constexpr Names autoMarkReadDelayShortLabels[] = {
    {"立即"},  // immediate
    {"2 秒"},  // twoSeconds
    {"5 秒"},  // fiveSeconds
    {"手动"},  // manual
};
// Holds the same four texts as rawValue(SnoozePreset), but localizedTitle reads them from here, so
// a change to a preset's wording has to be made in both places.
constexpr Names snoozePresetTitles[] = {
    {"1 小时后"},  // oneHour
    {"今晚 20:00"},  // tonight
    {"明早 09:00"},  // tomorrowMorning
    {"下周一 09:00"},  // nextWeek
};
// Shares its order with labelColors in DisplayColors.cpp, as both are indexed by MailLabelColor:
// value 2 gives "财务" here and the green components there.
constexpr Names mailLabelColorNames[] = {
    {"重要@@颜色标签"},  // red
    {"待办"},  // orange
    {"财务"},  // green
    {"工作"},  // blue
    {"个人"},  // purple
};
// The order is that of the enumeration, not of urgency: high is row 1, between normal and low.
constexpr Names mailPriorityNames[] = {
    {"普通"},  // normal
    {"重要（高优先级）"},  // high
    {"低优先级"},  // low
};
constexpr Names securityModeNames[] = {
    {"SSL / TLS（推荐）"},  // implicitTLS
    {"STARTTLS"},  // startTLS
    {"无加密（不推荐）"},  // none
};
constexpr Names authMethodNames[] = {
    {"授权码 / 密码"},  // password
    {"OAuth 2.0 浏览器授权"},  // oauth2
};
// Same order as accountColors in DisplayColors.cpp; reordering only one of the two would put a
// name beside another account colour.
constexpr Names accountColorNames[] = {
    {"海蓝"},  // blue
    {"翠绿"},  // green
    {"暖橙"},  // orange
    {"丁香紫"},  // purple
    {"绯红"},  // red
    {"青碧"},  // teal
    {"樱粉"},  // pink
    {"靛蓝"},  // indigo
};
constexpr Names mailRuleFieldNames[] = {
    {"发件人 / 主题 / 正文"},  // any
    {"发件人包含"},  // from
    {"主题包含"},  // subject
    {"正文 / 摘要包含"},  // body
};
constexpr Names mailRuleActionNames[] = {
    {"自动标为已读"},  // markRead
    {"自动添加星标"},  // star
    {"自动归档"},  // archive
    {"移动到指定文件夹"},  // moveToFolder
    {"自动删除"},  // delete
};
// The row for all keeps the later ones in step with their values, so images stays at row 1.
constexpr Names attachmentCategoryNames[] = {
    {"全部"},  // all
    {"图片"},  // images
    {"文档"},  // documents
    {"压缩包"},  // archives
    {"其他"},  // other
};
// clang-format on

} // namespace

// The overloads from here on differ only in the table they pair with their enumeration; that
// pairing is made by hand in each body.
QString localizedTitle(MessageSortOrder value) {
    return shown(namesOf(messageSortOrderTitles, value));
}

QString localizedTitle(ListDensity value) {
    return shown(namesOf(listDensityTitles, value));
}

QString localizedTitle(VisualVibe value) {
    return shown(namesOf(visualVibeTitles, value));
}

QString localizedSubtitle(VisualVibe value) {
    return shown(namesOf(visualVibeSubtitles, value));
}

QString localizedDisplayName(AutoSyncInterval value) {
    return shown(namesOf(autoSyncIntervalDisplayNames, value));
}

QString localizedShortLabel(AutoSyncInterval value) {
    return shown(namesOf(autoSyncIntervalShortLabels, value));
}

QString localizedDisplayName(UndoSendDelay value) {
    return shown(namesOf(undoSendDelayDisplayNames, value));
}

QString localizedShortLabel(UndoSendDelay value) {
    return shown(namesOf(undoSendDelayShortLabels, value));
}

QString localizedDisplayName(AutoMarkReadDelay value) {
    return shown(namesOf(autoMarkReadDelayDisplayNames, value));
}

QString localizedShortLabel(AutoMarkReadDelay value) {
    return shown(namesOf(autoMarkReadDelayShortLabels, value));
}

QString localizedTitle(SnoozePreset value) {
    return shown(namesOf(snoozePresetTitles, value));
}

QString localizedName(MailLabelColor value) {
    return shown(namesOf(mailLabelColorNames, value));
}

QString localizedName(MailPriority value) {
    return shown(namesOf(mailPriorityNames, value));
}

QString localizedName(SecurityMode value) {
    return shown(namesOf(securityModeNames, value));
}

QString localizedName(AuthMethod value) {
    return shown(namesOf(authMethodNames, value));
}

QString localizedName(AccountColor value) {
    return shown(namesOf(accountColorNames, value));
}

QString localizedName(MailRuleField value) {
    return shown(namesOf(mailRuleFieldNames, value));
}

QString localizedName(MailRuleAction value) {
    return shown(namesOf(mailRuleActionNames, value));
}

QString localizedName(AttachmentCategory value) {
    if (value == AttachmentCategory::all)
        return L10n::shared().t(QStringLiteral("全部"));
    return shown(namesOf(attachmentCategoryNames, value));
}

// Has no table of its own: the text from rawValue is the key, so the order of the enumerators
// plays no part in this lookup.
QString localizedTitle(MailDateGroup value) {
    return L10n::shared().t(QString::fromUtf8(rawValue(value)));
}

QString localizedTitle(MessageQuickFilter value) {
    return L10n::shared().t(QString::fromUtf8(rawValue(value)));
}

// A folder's name is translated only when it has a built-in role and still carries exactly that
// role's own name. One with such a role but another name, say "Work", is shown as stored, and so
// is a custom folder even if its name happens to match a translation key.
QString shownFolderName(const MailFolder& folder) {
    const QString name = QString::fromStdString(folder.displayName);
    // The comparison uses the stored name, before any translation, so its outcome does not depend
    // on what the lookup returns.
    return folder.role != FolderRole::custom && folder.displayName == localizedName(folder.role) ? L10n::shared().t(name)
                                                                                                 : name;
}

} // namespace tessary
