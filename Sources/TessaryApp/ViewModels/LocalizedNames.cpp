// The names of enumerations shown to the user, in three languages side by side, picked by the
// language in effect. The quick filters and date groups are table keys and go through the table.
#include "ViewModels/LocalizedNames.h"

#include "Localization/L10n.h"

#include <cstddef>

namespace tessary {
namespace {

struct Names {
    const char* chinese;
    const char* english;
    const char* japanese;
};

QString pick(const Names& names) {
    return L10n::shared().pick(QString::fromUtf8(names.chinese), QString::fromUtf8(names.english),
                               QString::fromUtf8(names.japanese));
}

template <typename E, std::size_t N> const Names& namesOf(const Names (&names)[N], E value) {
    return names[static_cast<std::size_t>(value)];
}

// clang-format off
constexpr Names messageSortOrderTitles[] = {
    {"最新优先", "Newest First", "新しい順"},  // newest
    {"最早优先", "Oldest First", "古い順"},  // oldest
    {"未读优先", "Unread First", "未読優先"},  // unreadFirst
    {"发件人 A–Z", "Sender A–Z", "差出人 A–Z"},  // senderAsc
    {"邮件大小", "Largest First", "サイズが大きい順"},  // largestFirst
};
constexpr Names listDensityTitles[] = {
    {"舒适", "Comfortable", "ゆったり"},  // comfortable
    {"紧凑", "Compact", "コンパクト"},  // compact
};
constexpr Names visualVibeTitles[] = {
    {"极简瑞士", "Swiss Minimal", "スイス・ミニマル"},  // swiss
    {"流光暗夜", "Aurora Night", "オーロラナイト"},  // aurora
    {"暖纸手账", "Warm Paper", "ウォームペーパー"},  // warmPaper
    {"终端极客", "Cyber Mono", "サイバーモノ"},  // cyberMono
    {"松烟墨韵", "Ink Bamboo", "松煙墨韻"},  // inkBamboo
    {"樱花奶霜", "Sakura Cream", "桜クリーム"},  // sakuraCream
    {"琥珀日落", "Amber Sunset", "アンバーサンセット"},  // amberSunset
    {"深海午夜", "Ocean Midnight", "オーシャンミッドナイト"},  // oceanMidnight
};
constexpr Names visualVibeSubtitles[] = {
    {"清爽克制 · 原生高效", "Crisp & Calm · Native Focus", "洗練ミニマル・ネイティブ設計"},  // swiss
    {"流动光晕 · 紫蓝星云", "Luminous Nebula · Violet Glow", "揺らぐ光彩・星雲バイオレット"},  // aurora
    {"温暖书纸 · 衬线阅读", "Editorial Paper · Serif Reading", "温かな紙面・明朝体リーディング"},  // warmPaper
    {"等宽锐利 · 霓虹青绿", "Sharp Monospace · Neon Cyan", "等幅シャープ・ネオンシアン"},  // cyberMono
    {"东方竹青 · 宣纸护眼", "Bamboo Jade · Eye-Friendly", "東洋の竹青・目に優しい和紙調"},  // inkBamboo
    {"柔雾樱粉 · 轻盈奶霜", "Soft Sakura · Airy Cream", "淡い桜色・軽やかクリーム"},  // sakuraCream
    {"暖杏金沙 · 落日琥珀", "Warm Apricot · Golden Amber", "暖かな杏色・夕暮れアンバー"},  // amberSunset
    {"冰川雾蓝 · 静谧专注", "Glacier Mist · Deep Focus", "氷河ブルー・静謐な集中空間"},  // oceanMidnight
};
constexpr Names autoSyncIntervalDisplayNames[] = {
    {"仅手动收信", "Manual Only", "手動のみ"},  // manual
    {"每 1 分钟", "Every 1 Minute", "1分ごと"},  // oneMinute
    {"每 3 分钟（推荐）", "Every 3 Minutes (Recommended)", "3分ごと（推奨）"},  // threeMinutes
    {"每 5 分钟", "Every 5 Minutes", "5分ごと"},  // fiveMinutes
    {"每 15 分钟", "Every 15 Minutes", "15分ごと"},  // fifteenMinutes
};
constexpr Names autoSyncIntervalShortLabels[] = {
    {"手动收信", "Manual", "手動"},  // manual
    {"每1分钟自动", "Every 1m", "1分毎"},  // oneMinute
    {"每3分钟自动", "Every 3m", "3分毎"},  // threeMinutes
    {"每5分钟自动", "Every 5m", "5分毎"},  // fiveMinutes
    {"每15分钟自动", "Every 15m", "15分毎"},  // fifteenMinutes
};
constexpr Names undoSendDelayDisplayNames[] = {
    {"关闭（立即发送）", "Off (Send Immediately)", "オフ（即時送信）"},  // off
    {"5 秒内可撤销（推荐）", "5 Seconds (Recommended)", "5秒間取り消し可（推奨）"},  // fiveSeconds
    {"10 秒内可撤销", "10 Seconds", "10秒間取り消し可"},  // tenSeconds
};
constexpr Names undoSendDelayShortLabels[] = {
    {"关闭", "Off", "オフ"},  // off
    {"5 秒", "5s", "5秒"},  // fiveSeconds
    {"10 秒", "10s", "10秒"},  // tenSeconds
};
constexpr Names autoMarkReadDelayDisplayNames[] = {
    {"选中立即标为已读", "Immediately on Select", "選択時に即座に既読"},  // immediate
    {"停留 2 秒后标为已读", "After 2 Seconds", "2秒表示後に既読"},  // twoSeconds
    {"停留 5 秒后标为已读", "After 5 Seconds", "5秒表示後に既読"},  // fiveSeconds
    {"不自动标为已读（手动）", "Manual Only", "自動で既読にしない"},  // manual
};
constexpr Names autoMarkReadDelayShortLabels[] = {
    {"立即", "Instant", "即時"},  // immediate
    {"2 秒", "2s", "2秒"},  // twoSeconds
    {"5 秒", "5s", "5秒"},  // fiveSeconds
    {"手动", "Manual", "手動"},  // manual
};
constexpr Names snoozePresetTitles[] = {
    {"1 小时后", "In 1 Hour", "1時間後"},  // oneHour
    {"今晚 20:00", "Tonight 20:00", "今夜 20:00"},  // tonight
    {"明早 09:00", "Tomorrow 09:00", "明朝 09:00"},  // tomorrowMorning
    {"下周一 09:00", "Next Monday 09:00", "来週月曜 09:00"},  // nextWeek
};
constexpr Names mailLabelColorNames[] = {
    {"重要", "Important", "重要"},  // red
    {"待办", "To Do", "ToDo"},  // orange
    {"财务", "Finance", "財務"},  // green
    {"工作", "Work", "仕事"},  // blue
    {"个人", "Personal", "個人"},  // purple
};
constexpr Names mailPriorityNames[] = {
    {"普通", "Normal", "標準"},  // normal
    {"重要（高优先级）", "High Priority", "高優先度"},  // high
    {"低优先级", "Low Priority", "低優先度"},  // low
};
constexpr Names securityModeNames[] = {
    {"SSL / TLS（推荐）", "SSL / TLS (Recommended)", "SSL / TLS（推奨）"},  // implicitTLS
    {"STARTTLS", "STARTTLS", "STARTTLS"},  // startTLS
    {"无加密（不推荐）", "None (Unencrypted)", "暗号化なし（非推奨）"},  // none
};
constexpr Names authMethodNames[] = {
    {"授权码 / 密码", "Password / App Code", "パスワード / 認証コード"},  // password
    {"OAuth 2.0 浏览器授权", "OAuth 2.0 Browser Sign-In", "OAuth 2.0 ブラウザ認証"},  // oauth2
};
constexpr Names accountColorNames[] = {
    {"海蓝", "Ocean Blue", "ブルー"},  // blue
    {"翠绿", "Emerald Green", "グリーン"},  // green
    {"暖橙", "Warm Orange", "オレンジ"},  // orange
    {"丁香紫", "Lilac Purple", "パープル"},  // purple
    {"绯红", "Crimson Red", "レッド"},  // red
    {"青碧", "Teal", "ティール"},  // teal
    {"樱粉", "Sakura Pink", "ピンク"},  // pink
    {"靛蓝", "Indigo", "インディゴ"},  // indigo
};
constexpr Names mailRuleFieldNames[] = {
    {"发件人 / 主题 / 正文", "Sender / Subject / Body", "差出人・件名・本文"},  // any
    {"发件人包含", "Sender Contains", "差出人に含む"},  // from
    {"主题包含", "Subject Contains", "件名に含む"},  // subject
    {"正文 / 摘要包含", "Body / Snippet Contains", "本文・抜粋に含む"},  // body
};
constexpr Names mailRuleActionNames[] = {
    {"自动标为已读", "Mark as Read", "自動で既読にする"},  // markRead
    {"自动添加星标", "Add Star", "自動でスターを付ける"},  // star
    {"自动归档", "Archive Automatically", "自動でアーカイブ"},  // archive
    {"移动到指定文件夹", "Move to Folder", "指定フォルダへ移動"},  // moveToFolder
    {"自动删除", "Delete Automatically", "自動で削除"},  // delete
};
constexpr Names attachmentCategoryNames[] = {
    {"全部", "All", "すべて"},  // all
    {"图片", "Images", "画像"},  // images
    {"文档", "Documents", "書類"},  // documents
    {"压缩包", "Archives", "アーカイブ"},  // archives
    {"其他", "Other", "その他"},  // other
};
// clang-format on

} // namespace

QString localizedTitle(MessageSortOrder value) {
    return pick(namesOf(messageSortOrderTitles, value));
}

QString localizedTitle(ListDensity value) {
    return pick(namesOf(listDensityTitles, value));
}

QString localizedTitle(VisualVibe value) {
    return pick(namesOf(visualVibeTitles, value));
}

QString localizedSubtitle(VisualVibe value) {
    return pick(namesOf(visualVibeSubtitles, value));
}

QString localizedDisplayName(AutoSyncInterval value) {
    return pick(namesOf(autoSyncIntervalDisplayNames, value));
}

QString localizedShortLabel(AutoSyncInterval value) {
    return pick(namesOf(autoSyncIntervalShortLabels, value));
}

QString localizedDisplayName(UndoSendDelay value) {
    return pick(namesOf(undoSendDelayDisplayNames, value));
}

QString localizedShortLabel(UndoSendDelay value) {
    return pick(namesOf(undoSendDelayShortLabels, value));
}

QString localizedDisplayName(AutoMarkReadDelay value) {
    return pick(namesOf(autoMarkReadDelayDisplayNames, value));
}

QString localizedShortLabel(AutoMarkReadDelay value) {
    return pick(namesOf(autoMarkReadDelayShortLabels, value));
}

QString localizedTitle(SnoozePreset value) {
    return pick(namesOf(snoozePresetTitles, value));
}

QString localizedName(MailLabelColor value) {
    return pick(namesOf(mailLabelColorNames, value));
}

QString localizedName(MailPriority value) {
    return pick(namesOf(mailPriorityNames, value));
}

QString localizedName(SecurityMode value) {
    return pick(namesOf(securityModeNames, value));
}

QString localizedName(AuthMethod value) {
    return pick(namesOf(authMethodNames, value));
}

QString localizedName(AccountColor value) {
    return pick(namesOf(accountColorNames, value));
}

QString localizedName(MailRuleField value) {
    return pick(namesOf(mailRuleFieldNames, value));
}

QString localizedName(MailRuleAction value) {
    return pick(namesOf(mailRuleActionNames, value));
}

QString localizedName(AttachmentCategory value) {
    if (value == AttachmentCategory::all)
        return L10n::shared().t(QStringLiteral("全部"));
    return pick(namesOf(attachmentCategoryNames, value));
}

QString localizedTitle(MailDateGroup value) {
    return L10n::shared().t(QString::fromUtf8(rawValue(value)));
}

QString localizedTitle(MessageQuickFilter value) {
    return L10n::shared().t(QString::fromUtf8(rawValue(value)));
}

QString shownFolderName(const MailFolder& folder) {
    const QString name = QString::fromStdString(folder.displayName);
    return folder.role != FolderRole::custom && folder.displayName == localizedName(folder.role) ? L10n::shared().t(name)
                                                                                                 : name;
}

} // namespace tessary
