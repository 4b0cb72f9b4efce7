// The names of enumerations in the three languages, following the language in effect.
#include "L10nTestSupport.h"

#include "Localization/L10n.h"
#include "ViewModels/LocalizedNames.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessary {
namespace {

// Compares the names shown for enumeration values with the texts expected in Chinese, English and
// Japanese. The name functions take only the enumeration value and follow the shared localizer, so
// a test has to set its preference before it asks for a name. nameCases supplies the hand-written
// table; one test walks it in all three languages and another walks its Japanese column with the
// preference left to the system. The last test needs no table: it compares the Chinese names with
// the texts the enumerations hold themselves. The sandbox keeps the stored preference in a
// temporary folder.
class LocalizedNames : public testing::SettingsSandbox {
protected:
    // The shared localizer outlives the test, so a language set by one test would still be in
    // effect in the next. TearDown also runs after a failed or skipped test, which covers the
    // early exit in the system language test. The sandbox's folder is a member of the fixture and
    // still exists here, so the preference written by this call lands in the temporary store.
    void TearDown() override { L10n::shared().setPreference(AppLanguage::zhHans); }
};

// One row of the table: a name to ask for and the exact text expected in each language. The texts
// are pointers to string literals, which live as long as the program, so rows can be copied and
// returned freely.
struct NameCase {
    // Serves only to label a failure. Rows for the same function share it, so the tests add the
    // Chinese text to tell them apart: "全部" occurs for both AttachmentCategory and
    // MessageQuickFilter, and there the label makes the difference.
    const char* property;
    // A function and not a finished QString, because the text depends on the language in effect at
    // the moment of the call. A stored text would keep the language that was set when the table
    // was built.
    std::function<QString()> name;
    // UTF-8 like the other two columns, so it has to go through QString::fromUtf8 before it is
    // compared. It also appears in the failure trace, whichever language is being checked.
    const char* chinese;
    const char* english;
    const char* japanese;
};

// Builds a fresh table on every call; the rows hold no language state, so it does not matter
// whether the language is set before or after. Rows are written by hand and nothing compares them
// with allCases, so a new enumeration value is covered by the table tests only once it has a row
// here.
std::vector<NameCase> nameCases() {
    // Long and short names of one value are separate rows, since their wording differs in more
    // than length: one minute is "1分ごと" as the Japanese display name but "1分毎" as the short label.
    // Texts are compared whole, so spaces, full-width brackets and middle dots count. A row may
    // repeat one text in all three columns, as STARTTLS does.
    return {
        {"MessageSortOrder.localizedTitle", [] { return localizedTitle(MessageSortOrder::newest); },
         "最新优先", "Newest First", "新しい順"},
        {"MessageSortOrder.localizedTitle", [] { return localizedTitle(MessageSortOrder::oldest); },
         "最早优先", "Oldest First", "古い順"},
        {"MessageSortOrder.localizedTitle", [] { return localizedTitle(MessageSortOrder::unreadFirst); },
         "未读优先", "Unread First", "未読優先"},
        {"MessageSortOrder.localizedTitle", [] { return localizedTitle(MessageSortOrder::senderAsc); },
         "发件人 A–Z", "Sender A–Z", "差出人 A–Z"},
        {"MessageSortOrder.localizedTitle", [] { return localizedTitle(MessageSortOrder::largestFirst); },
         "邮件大小", "Largest First", "サイズが大きい順"},
        {"ListDensity.localizedTitle", [] { return localizedTitle(ListDensity::comfortable); }, "舒适",
         "Comfortable", "ゆったり"},
        {"ListDensity.localizedTitle", [] { return localizedTitle(ListDensity::compact); }, "紧凑", "Compact",
         "コンパクト"},
        {"VisualVibe.localizedTitle", [] { return localizedTitle(VisualVibe::swiss); }, "极简瑞士",
         "Swiss Minimal", "スイス・ミニマル"},
        {"VisualVibe.localizedTitle", [] { return localizedTitle(VisualVibe::aurora); }, "流光暗夜",
         "Aurora Night", "オーロラナイト"},
        {"VisualVibe.localizedTitle", [] { return localizedTitle(VisualVibe::warmPaper); }, "暖纸手账",
         "Warm Paper", "ウォームペーパー"},
        {"VisualVibe.localizedTitle", [] { return localizedTitle(VisualVibe::cyberMono); }, "终端极客",
         "Cyber Mono", "サイバーモノ"},
        {"VisualVibe.localizedTitle", [] { return localizedTitle(VisualVibe::inkBamboo); }, "松烟墨韵",
         "Ink Bamboo", "松煙墨韻"},
        {"VisualVibe.localizedTitle", [] { return localizedTitle(VisualVibe::sakuraCream); }, "樱花奶霜",
         "Sakura Cream", "桜クリーム"},
        {"VisualVibe.localizedTitle", [] { return localizedTitle(VisualVibe::amberSunset); }, "琥珀日落",
         "Amber Sunset", "アンバーサンセット"},
        {"VisualVibe.localizedTitle", [] { return localizedTitle(VisualVibe::oceanMidnight); }, "深海午夜",
         "Ocean Midnight", "オーシャンミッドナイト"},
        {"VisualVibe.localizedSubtitle", [] { return localizedSubtitle(VisualVibe::swiss); },
         "清爽克制 · 原生高效", "Crisp & Calm · Native Focus", "洗練ミニマル・ネイティブ設計"},
        {"VisualVibe.localizedSubtitle", [] { return localizedSubtitle(VisualVibe::aurora); },
         "流动光晕 · 紫蓝星云", "Luminous Nebula · Violet Glow", "揺らぐ光彩・星雲バイオレット"},
        {"VisualVibe.localizedSubtitle", [] { return localizedSubtitle(VisualVibe::warmPaper); },
         "温暖书纸 · 衬线阅读", "Editorial Paper · Serif Reading", "温かな紙面・明朝体リーディング"},
        {"VisualVibe.localizedSubtitle", [] { return localizedSubtitle(VisualVibe::cyberMono); },
         "等宽锐利 · 霓虹青绿", "Sharp Monospace · Neon Cyan", "等幅シャープ・ネオンシアン"},
        {"VisualVibe.localizedSubtitle", [] { return localizedSubtitle(VisualVibe::inkBamboo); },
         "东方竹青 · 宣纸护眼", "Bamboo Jade · Eye-Friendly", "東洋の竹青・目に優しい和紙調"},
        {"VisualVibe.localizedSubtitle", [] { return localizedSubtitle(VisualVibe::sakuraCream); },
         "柔雾樱粉 · 轻盈奶霜", "Soft Sakura · Airy Cream", "淡い桜色・軽やかクリーム"},
        {"VisualVibe.localizedSubtitle", [] { return localizedSubtitle(VisualVibe::amberSunset); },
         "暖杏金沙 · 落日琥珀", "Warm Apricot · Golden Amber", "暖かな杏色・夕暮れアンバー"},
        {"VisualVibe.localizedSubtitle", [] { return localizedSubtitle(VisualVibe::oceanMidnight); },
         "冰川雾蓝 · 静谧专注", "Glacier Mist · Deep Focus", "氷河ブルー・静謐な集中空間"},
        {"AutoSyncInterval.localizedDisplayName",
         [] { return localizedDisplayName(AutoSyncInterval::manual); }, "仅手动收信", "Manual Only",
         "手動のみ"},
        {"AutoSyncInterval.localizedDisplayName",
         [] { return localizedDisplayName(AutoSyncInterval::oneMinute); }, "每 1 分钟", "Every 1 Minute",
         "1分ごと"},
        {"AutoSyncInterval.localizedDisplayName",
         [] { return localizedDisplayName(AutoSyncInterval::threeMinutes); }, "每 3 分钟（推荐）",
         "Every 3 Minutes (Recommended)", "3分ごと（推奨）"},
        {"AutoSyncInterval.localizedDisplayName",
         [] { return localizedDisplayName(AutoSyncInterval::fiveMinutes); }, "每 5 分钟", "Every 5 Minutes",
         "5分ごと"},
        {"AutoSyncInterval.localizedDisplayName",
         [] { return localizedDisplayName(AutoSyncInterval::fifteenMinutes); }, "每 15 分钟",
         "Every 15 Minutes", "15分ごと"},
        {"AutoSyncInterval.localizedShortLabel", [] { return localizedShortLabel(AutoSyncInterval::manual); },
         "手动收信", "Manual", "手動"},
        {"AutoSyncInterval.localizedShortLabel",
         [] { return localizedShortLabel(AutoSyncInterval::oneMinute); }, "每1分钟自动", "Every 1m", "1分毎"},
        {"AutoSyncInterval.localizedShortLabel",
         [] { return localizedShortLabel(AutoSyncInterval::threeMinutes); }, "每3分钟自动", "Every 3m",
         "3分毎"},
        {"AutoSyncInterval.localizedShortLabel",
         [] { return localizedShortLabel(AutoSyncInterval::fiveMinutes); }, "每5分钟自动", "Every 5m",
         "5分毎"},
        {"AutoSyncInterval.localizedShortLabel",
         [] { return localizedShortLabel(AutoSyncInterval::fifteenMinutes); }, "每15分钟自动", "Every 15m",
         "15分毎"},
        {"UndoSendDelay.localizedDisplayName", [] { return localizedDisplayName(UndoSendDelay::off); },
         "关闭（立即发送）", "Off (Send Immediately)", "オフ（即時送信）"},
        {"UndoSendDelay.localizedDisplayName",
         [] { return localizedDisplayName(UndoSendDelay::fiveSeconds); }, "5 秒内可撤销（推荐）",
         "5 Seconds (Recommended)", "5秒間取り消し可（推奨）"},
        {"UndoSendDelay.localizedDisplayName", [] { return localizedDisplayName(UndoSendDelay::tenSeconds); },
         "10 秒内可撤销", "10 Seconds", "10秒間取り消し可"},
        {"UndoSendDelay.localizedShortLabel", [] { return localizedShortLabel(UndoSendDelay::off); }, "关闭",
         "Off", "オフ"},
        {"UndoSendDelay.localizedShortLabel", [] { return localizedShortLabel(UndoSendDelay::fiveSeconds); },
         "5 秒", "5s", "5秒"},
        {"UndoSendDelay.localizedShortLabel", [] { return localizedShortLabel(UndoSendDelay::tenSeconds); },
         "10 秒", "10s", "10秒"},
        {"AutoMarkReadDelay.localizedDisplayName",
         [] { return localizedDisplayName(AutoMarkReadDelay::immediate); }, "选中立即标为已读",
         "Immediately on Select", "選択時に即座に既読"},
        {"AutoMarkReadDelay.localizedDisplayName",
         [] { return localizedDisplayName(AutoMarkReadDelay::twoSeconds); }, "停留 2 秒后标为已读",
         "After 2 Seconds", "2秒表示後に既読"},
        {"AutoMarkReadDelay.localizedDisplayName",
         [] { return localizedDisplayName(AutoMarkReadDelay::fiveSeconds); }, "停留 5 秒后标为已读",
         "After 5 Seconds", "5秒表示後に既読"},
        {"AutoMarkReadDelay.localizedDisplayName",
         [] { return localizedDisplayName(AutoMarkReadDelay::manual); }, "不自动标为已读（手动）",
         "Manual Only", "自動で既読にしない"},
        {"AutoMarkReadDelay.localizedShortLabel",
         [] { return localizedShortLabel(AutoMarkReadDelay::immediate); }, "立即", "Instant", "即時"},
        {"AutoMarkReadDelay.localizedShortLabel",
         [] { return localizedShortLabel(AutoMarkReadDelay::twoSeconds); }, "2 秒", "2s", "2秒"},
        {"AutoMarkReadDelay.localizedShortLabel",
         [] { return localizedShortLabel(AutoMarkReadDelay::fiveSeconds); }, "5 秒", "5s", "5秒"},
        {"AutoMarkReadDelay.localizedShortLabel",
         [] { return localizedShortLabel(AutoMarkReadDelay::manual); }, "手动", "Manual", "手動"},
        {"SnoozePreset.localizedTitle", [] { return localizedTitle(SnoozePreset::oneHour); }, "1 小时后",
         "In 1 Hour", "1時間後"},
        {"SnoozePreset.localizedTitle", [] { return localizedTitle(SnoozePreset::tonight); }, "今晚 20:00",
         "Tonight 20:00", "今夜 20:00"},
        {"SnoozePreset.localizedTitle", [] { return localizedTitle(SnoozePreset::tomorrowMorning); },
         "明早 09:00", "Tomorrow 09:00", "明朝 09:00"},
        {"SnoozePreset.localizedTitle", [] { return localizedTitle(SnoozePreset::nextWeek); }, "下周一 09:00",
         "Next Monday 09:00", "来週月曜 09:00"},
        {"MailLabelColor.localizedName", [] { return localizedName(MailLabelColor::red); }, "重要",
         "Important", "重要"},
        {"MailLabelColor.localizedName", [] { return localizedName(MailLabelColor::orange); }, "待办",
         "To Do", "ToDo"},
        {"MailLabelColor.localizedName", [] { return localizedName(MailLabelColor::green); }, "财务",
         "Finance", "財務"},
        {"MailLabelColor.localizedName", [] { return localizedName(MailLabelColor::blue); }, "工作", "Work",
         "仕事"},
        {"MailLabelColor.localizedName", [] { return localizedName(MailLabelColor::purple); }, "个人",
         "Personal", "個人"},
        {"MailPriority.localizedName", [] { return localizedName(MailPriority::normal); }, "普通", "Normal",
         "標準"},
        {"MailPriority.localizedName", [] { return localizedName(MailPriority::high); }, "重要（高优先级）",
         "High Priority", "高優先度"},
        {"MailPriority.localizedName", [] { return localizedName(MailPriority::low); }, "低优先级",
         "Low Priority", "低優先度"},
        {"SecurityMode.localizedName", [] { return localizedName(SecurityMode::implicitTLS); },
         "SSL / TLS（推荐）", "SSL / TLS (Recommended)", "SSL / TLS（推奨）"},
        {"SecurityMode.localizedName", [] { return localizedName(SecurityMode::startTLS); }, "STARTTLS",
         "STARTTLS", "STARTTLS"},
        {"SecurityMode.localizedName", [] { return localizedName(SecurityMode::none); }, "无加密（不推荐）",
         "None (Unencrypted)", "暗号化なし（非推奨）"},
        {"AuthMethod.localizedName", [] { return localizedName(AuthMethod::password); }, "授权码 / 密码",
         "Password / App Code", "パスワード / 認証コード"},
        {"AuthMethod.localizedName", [] { return localizedName(AuthMethod::oauth2); }, "OAuth 2.0 浏览器授权",
         "OAuth 2.0 Browser Sign-In", "OAuth 2.0 ブラウザ認証"},
        {"AccountColor.localizedName", [] { return localizedName(AccountColor::blue); }, "海蓝", "Ocean Blue",
         "ブルー"},
        {"AccountColor.localizedName", [] { return localizedName(AccountColor::green); }, "翠绿",
         "Emerald Green", "グリーン"},
        {"AccountColor.localizedName", [] { return localizedName(AccountColor::orange); }, "暖橙",
         "Warm Orange", "オレンジ"},
        {"AccountColor.localizedName", [] { return localizedName(AccountColor::purple); }, "丁香紫",
         "Lilac Purple", "パープル"},
        {"AccountColor.localizedName", [] { return localizedName(AccountColor::red); }, "绯红", "Crimson Red",
         "レッド"},
        {"AccountColor.localizedName", [] { return localizedName(AccountColor::teal); }, "青碧", "Teal",
         "ティール"},
        {"AccountColor.localizedName", [] { return localizedName(AccountColor::pink); }, "樱粉",
         "Sakura Pink", "ピンク"},
        {"AccountColor.localizedName", [] { return localizedName(AccountColor::indigo); }, "靛蓝", "Indigo",
         "インディゴ"},
        {"MailRuleField.localizedName", [] { return localizedName(MailRuleField::any); },
         "发件人 / 主题 / 正文", "Sender / Subject / Body", "差出人・件名・本文"},
        {"MailRuleField.localizedName", [] { return localizedName(MailRuleField::from); }, "发件人包含",
         "Sender Contains", "差出人に含む"},
        {"MailRuleField.localizedName", [] { return localizedName(MailRuleField::subject); }, "主题包含",
         "Subject Contains", "件名に含む"},
        {"MailRuleField.localizedName", [] { return localizedName(MailRuleField::body); }, "正文 / 摘要包含",
         "Body / Snippet Contains", "本文・抜粋に含む"},
        {"MailRuleAction.localizedName", [] { return localizedName(MailRuleAction::markRead); },
         "自动标为已读", "Mark as Read", "自動で既読にする"},
        {"MailRuleAction.localizedName", [] { return localizedName(MailRuleAction::star); }, "自动添加星标",
         "Add Star", "自動でスターを付ける"},
        {"MailRuleAction.localizedName", [] { return localizedName(MailRuleAction::archive); }, "自动归档",
         "Archive Automatically", "自動でアーカイブ"},
        {"MailRuleAction.localizedName", [] { return localizedName(MailRuleAction::moveToFolder); },
         "移动到指定文件夹", "Move to Folder", "指定フォルダへ移動"},
        {"MailRuleAction.localizedName", [] { return localizedName(MailRuleAction::delete_); }, "自动删除",
         "Delete Automatically", "自動で削除"},
        {"AttachmentCategory.localizedName", [] { return localizedName(AttachmentCategory::all); }, "全部",
         "All", "すべて"},
        {"AttachmentCategory.localizedName", [] { return localizedName(AttachmentCategory::images); }, "图片",
         "Images", "画像"},
        {"AttachmentCategory.localizedName", [] { return localizedName(AttachmentCategory::documents); },
         "文档", "Documents", "書類"},
        {"AttachmentCategory.localizedName", [] { return localizedName(AttachmentCategory::archives); },
         "压缩包", "Archives", "アーカイブ"},
        {"AttachmentCategory.localizedName", [] { return localizedName(AttachmentCategory::other); }, "其他",
         "Other", "その他"},
        {"MailDateGroup.localizedTitle", [] { return localizedTitle(MailDateGroup::today); }, "今天", "Today",
         "今日"},
        {"MailDateGroup.localizedTitle", [] { return localizedTitle(MailDateGroup::yesterday); }, "昨天",
         "Yesterday", "昨日"},
        {"MailDateGroup.localizedTitle", [] { return localizedTitle(MailDateGroup::thisWeek); }, "本周",
         "This Week", "今週"},
        {"MailDateGroup.localizedTitle", [] { return localizedTitle(MailDateGroup::earlier); }, "更早",
         "Earlier", "それ以前"},
        {"MessageQuickFilter.localizedTitle", [] { return localizedTitle(MessageQuickFilter::all); }, "全部",
         "All", "すべて"},
        {"MessageQuickFilter.localizedTitle", [] { return localizedTitle(MessageQuickFilter::unread); },
         "未读", "Unread", "未読"},
        {"MessageQuickFilter.localizedTitle", [] { return localizedTitle(MessageQuickFilter::starred); },
         "星标", "Starred", "スター付き"},
        {"MessageQuickFilter.localizedTitle", [] { return localizedTitle(MessageQuickFilter::attachments); },
         "含附件", "Attachments", "添付あり"},
    };
}

// Goes through the table once per language, so a wrong or missing translation is reported for its
// own row and the remaining rows are still checked.
TEST_F(LocalizedNames, EveryCaseInEveryLanguage) {
    struct Language {
        AppLanguage preference;
        // A pointer to one of NameCase's text members. It selects the column to compare with,
        // which lets one loop body serve all three languages.
        const char* NameCase::*text;
    };
    // Each preference must stand beside the column of its own language. A swapped pair would make
    // nearly every row fail, not just one.
    const Language languages[] = {
        {AppLanguage::zhHans, &NameCase::chinese},
        {AppLanguage::en, &NameCase::english},
        {AppLanguage::ja, &NameCase::japanese},
    };
    for (const Language& language : languages) {
        // Has to come before any row's function is called, because the language is not passed to
        // it. The preference is explicit here, so the languages of the machine running the test
        // play no part.
        L10n::shared().setPreference(language.preference);
        for (const NameCase& c : nameCases()) {
            // All rows fail at the same source line, so the trace is what identifies one, for
            // example "ListDensity.localizedTitle 紧凑".
            SCOPED_TRACE(std::string(c.property) + " " + c.chinese);
            // With English set, `language.text` is &NameCase::english, so the row for
            // ListDensity::compact must return "Compact"; in the Japanese pass the same row must
            // return "コンパクト".
            EXPECT_EQ(c.name(), QString::fromUtf8(c.*language.text));
        }
    }
}

TEST_F(LocalizedNames, FollowTheSystemLanguageWhenSetToSystem) {
    // Asks Qt for Japanese through the environment. Whether a running process still takes up the
    // change is not certain, which is why the result is checked before anything is compared.
    qputenv("LANGUAGE", "ja_JP");
    // With `system` the shared localizer has no language of its own and must take it from the
    // system's list.
    L10n::shared().setPreference(AppLanguage::system);
    // The precondition is tested on the system's list and not on the localizer's resolvedLanguage.
    // If the localizer were asked, one that failed to follow the system would cause a skip where a
    // failure is due.
    if (resolvedLanguageForPreferredLanguages(systemPreferredLanguages()) != ResolvedLanguage::japanese) {
        // Leaves the test body at once and marks the test as skipped, so a machine where the
        // variable has no effect reports neither a pass nor a failure.
        GTEST_SKIP() << "Qt did not pick up LANGUAGE at start-up";
    }
    // Japanese is neither the fallback for other languages nor the preference TearDown sets, so
    // matching this column shows that the system's language really was followed.
    for (const NameCase& c : nameCases()) {
        SCOPED_TRACE(std::string(c.property) + " " + c.chinese);
        EXPECT_EQ(c.name(), QString::fromUtf8(c.japanese));
    }
}

// The Chinese names are the Chinese-only texts the enumerations carry themselves.
TEST_F(LocalizedNames, ChineseNamesAreTheEnumerationsOwnTexts) {
    // Only the localized functions depend on this. The enumerations' own texts on the other side
    // of each comparison are expected to be Chinese whatever the preference.
    L10n::shared().setPreference(AppLanguage::zhHans);
    // Takes the enumeration's text as a string_view, which need not end in a null character, so
    // the length is passed to fromUtf8 explicitly. A mismatch does not stop the loops, so one run
    // lists every text that differs.
    const auto same = [](std::string_view own, const QString& localized) {
        EXPECT_EQ(QString::fromUtf8(own.data(), qsizetype(own.size())), localized);
    };
    // Here the raw value is itself the Chinese title: for `swiss` both this test and the table
    // expect "极简瑞士". Rewording the title therefore means changing the raw value along with the
    // translation key, and whatever relies on the raw value is affected too.
    for (VisualVibe vibe : allCases<VisualVibe>()) {
        same(rawValue(vibe), localizedTitle(vibe));
        same(subtitle(vibe), localizedSubtitle(vibe));
    }
    // The interval's Chinese texts come from displayName and shortLabel and not from its raw
    // value. Both pairs are checked because the two forms are worded separately: "每 5 分钟" against
    // "每5分钟自动".
    for (AutoSyncInterval interval : allCases<AutoSyncInterval>()) {
        same(displayName(interval), localizedDisplayName(interval));
        same(shortLabel(interval), localizedShortLabel(interval));
    }
    // The long form explains and the short one only names the time, as in "10 秒内可撤销" and "10 秒",
    // so exchanging the two functions would be noticed.
    for (UndoSendDelay delay : allCases<UndoSendDelay>()) {
        same(displayName(delay), localizedDisplayName(delay));
        same(shortLabel(delay), localizedShortLabel(delay));
    }
    // Follows the same pattern for the delay before a message is marked as read: `immediate` is
    // "选中立即标为已读" in full and "立即" in short.
    for (AutoMarkReadDelay delay : allCases<AutoMarkReadDelay>()) {
        same(displayName(delay), localizedDisplayName(delay));
        same(shortLabel(delay), localizedShortLabel(delay));
    }
    // From here on the raw value is the whole Chinese name and there is no second form to compare.
    // Since allCases supplies the values, one added to its list is checked here without editing
    // the test, unlike in the table.
    for (MessageSortOrder order : allCases<MessageSortOrder>())
        same(rawValue(order), localizedTitle(order));
    for (ListDensity density : allCases<ListDensity>())
        same(rawValue(density), localizedTitle(density));
    // The raw values include the clock times, as in "今晚 20:00", so a changed time in the label has
    // to be changed in the raw value as well.
    for (SnoozePreset preset : allCases<SnoozePreset>())
        same(rawValue(preset), localizedTitle(preset));
    for (MailDateGroup group : allCases<MailDateGroup>())
        same(rawValue(group), localizedTitle(group));
    // The first filter's raw value, "全部", is also that of the attachment category `all`. The two
    // enumerations are separate types, so equal texts do not clash.
    for (MessageQuickFilter filter : allCases<MessageQuickFilter>())
        same(rawValue(filter), localizedTitle(filter));
    // The category's name comes from localizedName, not localizedTitle. Enumerations without a
    // loop in this test, such as MailPriority and AccountColor, have their Chinese names checked
    // against the table alone.
    for (AttachmentCategory category : allCases<AttachmentCategory>()) {
        same(rawValue(category), localizedName(category));
    }
}

} // namespace
} // namespace tessary
