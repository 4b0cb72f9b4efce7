// The translation table as data: complete rows, distinct keys, the form rules of its texts, and the
// English and Japanese texts that other screens state for the same keys.
#include "L10nTestSupport.h"

#include "Localization/KeyCaption.h"
#include "Localization/L10n.h"
#include "Localization/PlaceholderKeys.h"
#include "Localization/TranslationTable.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <string_view>

namespace tessary {
namespace {

// Checks the translation table twice: first as raw rows from translationRows(), then as texts that
// come out of L10n::t. The raw checks need no L10n object and cover completeness, punctuation,
// numbered places and wording row by row. The lookup checks run on the SettingsSandbox fixture and
// set a language preference on one L10n object before reading, because the same key gives a
// different text after each change. A row therefore has to hold its key chords with signs such as
// ⌘ in the table and still come out of a lookup without them. Rows are checked with EXPECT macros,
// so a bad row is reported and the loop goes on to the next.
bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test has to come first. Without it the unsigned subtraction wraps around for a text
    // shorter than the suffix, and substr throws std::out_of_range. Sizes are bytes, not
    // characters: "Cc" has 2 bytes and "。" has 3 in UTF-8, so the answer is false before substr is
    // reached.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Guards the table as a whole: its size, its three columns and the uniqueness of its keys. The
// tests further down take these for granted, for instance when they collect the keys in a set.
TEST(TranslationTable, EveryRowIsCompleteAndEveryKeyDistinct) {
    const auto rows = translationRows();
    // An exact count, so a row lost or added by accident shows up even if every remaining row is
    // well formed. Whoever adds or removes rows on purpose has to change this number in the same
    // step.
    EXPECT_EQ(rows.size(), 1484u);
    // The set compares the characters of the keys, not their addresses, so two rows that spell the
    // same key collide wherever their strings are stored. It holds views and copies no text.
    std::set<std::string_view> keys;
    for (const TranslationRow& row : rows) {
        // Adds the key to the message of any check that fails inside this pass of the loop. The
        // checks themselves print only the compared values, which would not tell which of the many
        // rows is wrong.
        SCOPED_TRACE(row.key);
        for (std::string_view text :
             {std::string_view(row.key), std::string_view(row.english), std::string_view(row.japanese)}) {
            EXPECT_FALSE(text.empty());
            // A text is a single line in all three columns, the key included. A line break pasted
            // into a translation fails here even when the rest of the row is right.
            EXPECT_EQ(text.find('\n'), std::string_view::npos);
        }
        // insert gives false in second when an equal key is already in the set. The failure falls
        // on the later of the two rows, and the loop goes on, so several duplicates are reported
        // in one run.
        EXPECT_TRUE(keys.insert(row.key).second) << "duplicate key";
    }
}

// Compares the shape of each translation with the shape of its key: the sentence end, the ellipsis
// and the shortcut hints. The wording itself is not judged here.
TEST(TranslationTable, TextsFollowTheFormOfTheirKeys) {
    // Matches an ASCII parenthesis with ⌘ straight after it and captures what stands before the
    // closing one. "立即同步全部邮箱 (⌘R)" yields "⌘R", while "删除邮件 (可 ⌘Z 撤销)" yields nothing because 可
    // comes before the sign. The text is matched byte by byte; that works because ⌘ stands outside
    // the brackets, as a plain sequence of bytes.
    const std::regex shortcutHint("\\((⌘[^)]*)\\)");
    for (const TranslationRow& row : translationRows()) {
        SCOPED_TRACE(row.key);
        const std::string_view key = row.key, english = row.english, japanese = row.japanese;
        // A sentence in Chinese is a sentence in both translations, and only then.
        EXPECT_EQ(endsWith(key, "。"), endsWith(english, "."));
        // Both sides are bools, so the check fails in either direction: a full stop missing from
        // the translation, or one added where the key has none. The Japanese text ends with the
        // same "。" as the key, the English one with an ASCII dot.
        EXPECT_EQ(endsWith(key, "。"), endsWith(japanese, "。"));
        // Works in one direction only: a key with an ellipsis demands one in both translations,
        // but a translation may have one of its own. It must be the single character "…". Three
        // ASCII dots in English would fail here and also above, where they count as a full stop
        // without a "。" in the key.
        if (endsWith(key, "…")) {
            EXPECT_TRUE(endsWith(english, "…"));
            EXPECT_TRUE(endsWith(japanese, "…"));
        }
        // The copy needs a name of its own. sregex_iterator walks over std::string iterators and
        // its matches point into that string, so a temporary would leave them dangling inside the
        // loop.
        const std::string keyText(key);
        // The second iterator, end, is default-constructed, which is the end-of-sequence value. A
        // key without a hint makes the first iterator equal to it at once, and the loop body is
        // skipped.
        for (std::sregex_iterator hint(keyText.begin(), keyText.end(), shortcutHint), end; hint != end;
             ++hint) {
            // Group 1 is the chord without its parentheses, so a translation is free to put more
            // words around it. For "添加星标 (⌘⇧L)" only "⌘⇧L" is required, which leaves room for the
            // English text that a lookup shows as "(s / Ctrl+Shift+L)".
            const std::string chord = (*hint)[1].str();
            EXPECT_NE(english.find(chord), std::string_view::npos) << chord;
            EXPECT_NE(japanese.find(chord), std::string_view::npos) << chord;
        }
    }
}

// A text that carries values has the same numbered places in every language, each once, so no
// value is dropped or shown twice in a translation.
TEST(TranslationTable, EveryTextHasTheNumberedPlacesOfItsKey) {
    // One digit from 1 to 9, the same range that L10n::fill replaces. "%12" counts as the place
    // "%1" followed by a plain 2, and a percent sign without such a digit, as in "100%", is no
    // place.
    const std::regex place("%[1-9]");
    // Collects the places in a multiset, which ignores their order but keeps repeats. A
    // translation may thus turn "%1 … %2" into "%2 … %1" to suit its grammar, while "%1 … %1"
    // against a single "%1" is a difference.
    const auto places = [&](std::string_view text) {
        std::multiset<std::string> found;
        // Named for the same reason as keyText above: the regex iterators refer to this string for
        // as long as the loop runs.
        const std::string copy(text);
        for (std::sregex_iterator match(copy.begin(), copy.end(), place), end; match != end; ++match)
            found.insert(match->str());
        return found;
    };
    // Counts the rows that really exercise the comparison. For a row without places the three
    // multisets are empty and equal, so the loop alone would also pass if the pattern matched
    // nothing.
    int rowsWithPlaces = 0;
    for (const TranslationRow& row : translationRows()) {
        SCOPED_TRACE(row.key);
        const auto keyPlaces = places(row.key);
        // For "设置标签失败：%1" the key gives {"%1"}, and both translations must give the same. A "%2"
        // slipped in, or the "%1" left out, makes the sets unequal.
        EXPECT_EQ(places(row.english), keyPlaces);
        EXPECT_EQ(places(row.japanese), keyPlaces);
        // A set drops repeats and a multiset does not, so the sizes are equal only if each place
        // occurs once: "%1%1" would give 1 against 2. Testing the key is enough, since the two
        // lines above tie the translations to the same multiset.
        EXPECT_EQ(std::set<std::string>(keyPlaces.begin(), keyPlaces.end()).size(), keyPlaces.size());
        if (!keyPlaces.empty())
            ++rowsWithPlaces;
    }
    EXPECT_GT(rowsWithPlaces, 0);
}

// This build runs on Linux: no text sends the user to a macOS facility. The iCloud Drive rows stay
// as written; they describe a backup that does not exist here.
TEST(TranslationTable, NoTextNamesAMacFacility) {
    for (const TranslationRow& row : translationRows()) {
        SCOPED_TRACE(row.key);
        // The exemption is decided by the key alone and then holds for all three columns. "iCloud
        // 云盘已就绪" is not exempt, although its English text says "iCloud Drive Ready", because the
        // key writes the name differently.
        const bool iCloudDriveRow = std::string_view(row.key).find("iCloud Drive") != std::string_view::npos;
        for (std::string_view text :
             {std::string_view(row.key), std::string_view(row.english), std::string_view(row.japanese)}) {
            // These words are refused in all rows, the iCloud Drive ones included. The search is
            // case-sensitive and looks for substrings, so a longer word such as "Docked" fails as
            // well.
            for (std::string_view word : {"macOS", "Dock", "程序坞", "Touch ID"}) {
                EXPECT_EQ(text.find(word), std::string_view::npos) << word;
            }
            // Only the file manager's two names are let through for the exempt rows. Moving a word
            // from the list above into this one would widen the exemption to it.
            if (!iCloudDriveRow) {
                for (std::string_view word : {"Finder", "访达"}) {
                    EXPECT_EQ(text.find(word), std::string_view::npos) << word;
                }
            }
        }
    }
}

// The table writes key chords with the modifier signs of another platform; what a lookup gives
// names the keys of this desktop, in every language.
class ShownTexts : public testing::SettingsSandbox {};

// Sends each key through both overloads of t in all three languages. The raw table may hold
// modifier signs, and the tests above even require them in hints, so the conversion can be seen
// only on the result of a lookup.
TEST_F(ShownTexts, NoLookupShowsAModifierSign) {
    L10n l10n;
    // Counts keys with a key sign once per language, so 10 such rows would give 30. Its only use
    // is the check after the loops that there was something to convert.
    int chords = 0;
    for (AppLanguage language : {AppLanguage::zhHans, AppLanguage::en, AppLanguage::ja}) {
        // Has to come before the row loop: t answers in the language set at that moment, and the
        // same object serves all three rounds.
        l10n.setPreference(language);
        for (const TranslationRow& row : translationRows()) {
            SCOPED_TRACE(row.key);
            const QString shown = l10n.t(QString::fromUtf8(row.key));
            const std::string shownUTF8 = l10n.t(std::string_view(row.key));
            // The QString and the UTF-8 overloads must agree on each row. Later checks can then
            // use either one; StatedTexts reads the table through string_view only.
            EXPECT_EQ(shown.toStdString(), shownUTF8);
            // Just these four modifier signs are searched for. The sign is looked for anywhere in
            // the shown text, not only inside a parenthesised hint, so "撤销 ⌘Z" is covered too.
            for (const char* sign : {"⌘", "⌥", "⌃", "⇧"}) {
                EXPECT_FALSE(shown.contains(QString::fromUtf8(sign))) << rawValue(language) << ": " << shownUTF8;
            }
            // Looks at the key and not at the shown text, from which the signs should be gone by
            // now.
            if (containsKeySign(row.key)) ++chords;
        }
    }
    EXPECT_GT(chords, 0);
    // The loops prove only that the signs are absent; a lookup that dropped the whole chord and
    // showed "Undo" would pass them. The fixed examples from here on pin what must stand in its
    // place.
    l10n.setPreference(AppLanguage::en);
    EXPECT_EQ(l10n.t(QStringLiteral("撤销 ⌘Z")), QStringLiteral("Undo Ctrl+Z"));
    // Two modifiers in one chord: ⌘ becomes Ctrl, ⇧ becomes Shift, and plus signs join them to the
    // letter. The "s / " comes from the English row, not from the key.
    EXPECT_EQ(l10n.t(QStringLiteral("添加星标 (⌘⇧L)")), QStringLiteral("Add Star (s / Ctrl+Shift+L)"));
    EXPECT_EQ(l10n.t(QStringLiteral("快捷命令面板 (⌘K)")), QStringLiteral("Command Palette (Ctrl+K)"));
    // In Chinese the key is its own text, yet it still has to pass through the renaming of chords.
    // Returning the key untouched would fail on the next line.
    l10n.setPreference(AppLanguage::zhHans);
    EXPECT_EQ(l10n.t(QStringLiteral("撤销 ⌘Z")), QStringLiteral("撤销 Ctrl+Z"));
}

// The keys here are constants from another header, so nothing ties them to the table at compile
// time. A constant that drifts from its row would make the lookup fall back to the Chinese key in
// the English and Japanese interface.
TEST(TranslationTable, PlaceholderKeysOfTheAccountSheetAreRows) {
    std::set<std::string_view> keys;
    for (const TranslationRow& row : translationRows())
        keys.insert(row.key);
    // This list is kept by hand. A constant added to placeholderKeys is covered only once it is
    // named here as well.
    for (const char* key :
         {placeholderKeys::oauthAddress, placeholderKeys::passwordAddress, placeholderKeys::replyTo,
          placeholderKeys::senderAliases, placeholderKeys::oauthClientSecret}) {
        // The match is by content, byte for byte, with no trimming or folding of full-width signs.
        // One changed space or parenthesis on either side is enough to miss the row.
        EXPECT_TRUE(keys.count(key)) << key;
    }
}

// English and Japanese texts that the screens state for a key they look up.
class StatedTexts : public testing::SettingsSandbox {};

// Holds the wording as a second copy, so changing one of these texts in the table means changing
// it here too. A key without a row comes back as Chinese text and cannot equal the stated English.
TEST_F(StatedTexts, MatchTheTable) {
    struct Stated {
        const char* key;
        const char* english;
        const char* japanese;
    };
    // Wording goes with the key as a whole and cannot be worked out from a similar one: "邮件大小" is
    // stated as "Largest First", and "已读" differs from "标记为已读". Different keys may share a
    // translation, as "撰写新邮件" and "写新邮件" do, so a translation does not lead back to one key.
    const Stated stated[] = {
        {"关闭", "Close", "閉じる"},
        {"取消", "Cancel", "キャンセル"},
        {"删除", "Delete", "削除"},
        {"编辑", "Edit", "編集"},
        {"创建", "Create", "作成"},
        {"忽略", "Ignore", "無視"},
        {"全部", "All", "すべて"},
        {"更多", "More", "詳細"},
        {"收起", "Less", "折りたたむ"},
        {"恢复默认", "Reset Defaults", "デフォルトに戻す"},
        {"当前", "Current", "現在"},
        {"浅色", "Light", "ライト"},
        {"深色", "Dark", "ダーク"},
        {"跟随系统", "Follow System", "システムに従う"},
        {"演示", "Demo", "デモ"},
        {"退出演示", "Exit Demo", "デモ終了"},
        {"清除全部演示账号与邮件", "Clear all demo accounts and messages",
         "すべてのデモアカウントとメールを削除"},
        {"新建邮件", "New Message", "新規メール"},
        {"搜索邮件", "Search", "検索"},
        {"在当前邮件正文中查找", "Find in Message Body", "メール本文を検索"},
        {"同步全部邮箱", "Sync All Accounts", "すべてのアカウントを同期"},
        {"回复", "Reply", "返信"},
        {"全部回复", "Reply All", "全員に返信"},
        {"转发", "Forward", "転送"},
        {"在独立窗口打开当前邮件", "Open in Standalone Window", "別ウィンドウで開く"},
        {"切换已读 / 未读", "Toggle Read / Unread", "既読 / 未読を切り替え"},
        {"切换星标", "Toggle Star", "スターを切り替え"},
        {"归档当前邮件", "Archive Message", "メッセージをアーカイブ"},
        {"统一收件箱", "Unified Inbox", "統合受信トレイ"},
        {"未读邮件", "Unread", "未読"},
        {"星标邮件", "Starred", "スター付き"},
        {"已发送", "Sent", "送信済み"},
        {"草稿箱", "Drafts", "下書き"},
        {"归档", "Archive", "アーカイブ"},
        {"废纸篓", "Trash", "ゴミ箱"},
        {"待办提醒", "To-Do Reminders", "ToDo リマインダー"},
        {"撰写新邮件", "Compose New Message", "新規メールを作成"},
        {"主题与外观", "Theme & Appearance", "テーマと外観"},
        {"14+ 国内外邮箱一键适配", "14+ Global & Domestic Providers", "14以上の主要メールに対応"},
        {"专治国内邮箱协议兼容坑", "Battle-Tested Protocol Compatibility", "堅牢なメールプロトコル互換性"},
        {"统一收件箱 + 色彩身份区分", "Unified Inbox + Color Identities", "統合受信トレイ＋カラー識別"},
        {"所有邮箱聚合扫读，回复自动匹配原收件账号，不再来回切换多个客户端",
         "Read all accounts in one calm inbox; replies automatically match the original receiving account",
         "すべての受信トレイを一元閲覧。返信時は元の受信アカウントを自動選択します"},
        {"AES-256 加密库 + 本地数据目录", "AES-256 Vault + Local Data Folder",
         "AES-256 暗号化＋ローカルデータフォルダー"},
        {"添加我的第一个邮箱", "Add My First Account", "最初のメールアカウントを追加"},
        {"统一收件", "Mailboxes", "メールボックス"},
        {"效率工具", "Workspace Tools", "ワークスペースツール"},
        {"附件中心", "Attachments", "添付ファイル"},
        {"自动规则", "Auto Rules", "自動ルール"},
        {"通讯录", "Contacts", "連絡先"},
        {"定时发送", "Scheduled", "予約送信"},
        {"发送模板", "Templates", "テンプレート"},
        {"主题外观", "Themes", "テーマと外観"},
        {"存储与 iCloud", "Storage & iCloud", "ストレージ & iCloud"},
        {"存储与备份", "Storage & Backup", "ストレージとバックアップ"},
        {"使用帮助", "Help Center", "ヘルプセンター"},
        {"将当前收件箱全部标为已读", "Mark All Inbox Messages as Read", "受信トレイをすべて既読にする"},
        {"全部标为已读", "Mark All as Read", "すべて既読にする"},
        {"清空全部废纸篓…", "Empty All Trash…", "すべてのゴミ箱を空にする…"},
        {"应用此智能筛选", "Apply Smart Filter", "このスマートフィルタを適用"},
        {"删除智能筛选", "Delete Smart Filter", "スマートフィルタを削除"},
        {"实时推送与收信频率", "Real-Time Push & Sync Interval", "リアルタイム通知と同期頻度"},
        {"IMAP IDLE 实时秒推（开）", "IMAP IDLE Real-Time Push (On)", "IMAP IDLE リアルタイム受信（オン）"},
        {"IMAP IDLE 实时秒推（关）", "IMAP IDLE Real-Time Push (Off)", "IMAP IDLE リアルタイム受信（オフ）"},
        {"立即同步全部邮箱 (⌘R)", "Sync All Accounts Now (⌘R)", "今すぐすべて同期 (⌘R)"},
        {"正在收信…", "Syncing…", "同期中…"},
        {"点击调整自动收信频率或立即同步", "Click to adjust sync interval or sync now",
         "クリックして同期頻度を変更または今すぐ同期"},
        {"确定清空全部废纸篓吗？", "Empty All Trash Folders?", "すべてのゴミ箱を空にしますか？"},
        {"永久清空", "Empty Permanently", "完全に空にする"},
        {"清空后将同时从本地和邮箱服务器永久删除这些邮件，无法撤销。",
         "These messages will be permanently deleted locally and on the server. This cannot be undone.",
         "ローカルとメールサーバーから完全に削除されます。この操作は取り消せません。"},
        {"新建自定义文件夹", "New Custom Folder", "カスタムフォルダを作成"},
        {"文件夹名称（例如：重要合同）", "Folder name (e.g. Contracts)", "フォルダ名（例：重要書類）"},
        {"重命名自定义文件夹", "Rename Custom Folder", "フォルダ名を変更"},
        {"新文件夹名称", "New folder name", "新しいフォルダ名"},
        {"确定重命名", "Rename", "名前を変更"},
        {"收起文件夹", "Collapse Folders", "フォルダを折りたたむ"},
        {"展开文件夹", "Expand Folders", "フォルダを展開"},
        {"点击查看同步错误并重试", "Click to inspect sync error and retry",
         "クリックして同期エラーを確認し再試行"},
        {"编辑 / 重新授权", "Edit / Re-authorize", "編集 / 再認証"},
        {"立即重试", "Retry Now", "今すぐ再試行"},
        {"立即同步此邮箱", "Sync This Account Now", "このアカウントを同期"},
        {"将该邮箱全部标为已读", "Mark Account as Read", "このアカウントをすべて既読に"},
        {"新建文件夹…", "New Folder…", "新規フォルダ…"},
        {"编辑服务器与颜色设置…", "Edit Server & Color Settings…", "サーバーとカラー設定を編集…"},
        {"移除账号", "Remove Account", "アカウントを削除"},
        {"支持多关键词搜索，以及 from:发件人、subject:主题、has:attachment、is:unread",
         "Supports keywords and operators: from:, subject:, has:attachment, is:unread",
         "キーワードや from: / subject: / has:attachment / is:unread に対応"},
        {"将当前搜索条件保存为侧边栏「智能筛选」", "Save search as a sidebar Smart Filter",
         "この検索条件をスマートフィルタとして保存"},
        {"退出批量多选模式", "Exit multi-select", "複数選択を終了"},
        {"批量多选管理邮件", "Multi-select messages", "複数選択モード"},
        {"列表展示与排序选项", "List display & sort options", "一覧の表示・並び替え設定"},
        {"未读", "Unread", "未読"},
        {"含附件", "Attachments", "添付あり"},
        {"星标", "Starred", "スター付き"},
        {"清空废纸篓", "Empty Trash", "ゴミ箱を空にする"},
        {"暂无邮件", "No Messages", "メールがありません"},
        {"没有找到匹配邮件", "No Matching Messages", "一致するメールがありません"},
        {"按 ⌘R 同步全部邮箱，或切换顶部筛选条件", "Press ⌘R to sync all accounts or switch filters",
         "⌘R で全アカウントを同期するか、フィルタを変更してください"},
        {"尝试更换关键词或清除顶部账号筛选", "Try another keyword or clear active filters",
         "別のキーワードを試すかフィルタをクリアしてください"},
        {"清除搜索条件", "Clear Search", "検索をクリア"},
        {"正在从服务器拉取更早邮件…", "Loading older messages…", "過去のメールを読み込み中…"},
        {"加载更早的历史邮件", "Load Older Messages", "さらに古いメールを読み込む"},
        {"取消全选", "Deselect All", "選択解除"},
        {"已读", "Read", "既読"},
        {"标签", "Label", "ラベル"},
        {"导出", "Export", "書出"},
        {"清除颜色标签", "Clear Label", "ラベルを解除"},
        {"确定永久清空废纸篓吗？", "Permanently empty Trash?", "ゴミ箱を完全に空にしますか？"},
        {"将同时清除本地和邮箱服务器上的废纸篓邮件，无法撤销。",
         "Messages will be permanently deleted both locally and on the mail server. This cannot be undone.",
         "ローカルおよびサーバー上のゴミ箱のメールが完全に削除されます。元に戻せません。"},
        {"保存为侧边栏智能筛选", "Save as Smart Filter", "スマートフィルタとして保存"},
        {"筛选名称（例如：电子发票）", "Filter name (e.g. Invoices)", "フィルタ名（例：請求書）"},
        {"继续编辑此草稿", "Resume editing draft", "下書きを編集"},
        {"删除邮件 (可 ⌘Z 撤销)", "Delete (⌘Z to undo)", "削除 (⌘Z で取消)"},
        {"继续编辑草稿", "Resume Draft", "下書きを編集"},
        {"在独立窗口打开", "Open in New Window", "別ウィンドウで開く"},
        {"标记为未读", "Mark as Unread", "未読にする"},
        {"标记为已读", "Mark as Read", "既読にする"},
        {"取消星标", "Remove Star", "スターを解除"},
        {"添加星标", "Add Star", "スターを付ける"},
        {"标记颜色标签", "Color Label", "カラーラベル"},
        {"清除待办提醒", "Clear Reminder", "リマインダーを解除"},
        {"归档邮件", "Archive", "アーカイブ"},
        {"移动到文件夹", "Move to Folder", "フォルダへ移動"},
        {"批量选择此邮件", "Select for Batch Actions", "複数選択に追加"},
        {"筛选此发件人的全部邮件", "Filter by This Sender", "この差出人で絞り込む"},
        {"复制发件人邮箱", "Copy Sender Address", "差出人アドレスをコピー"},
        {"拉黑 / 拒收", "Block Sender", "ブロック / 拒否"},
        {"拒收此发件人", "Block This Sender", "この差出人を拒否"},
        {"拒收整个发件域名", "Block Entire Domain", "ドメイン全体を拒否"},
        {"删除邮件", "Delete Message", "メールを削除"},
        {"列表展示选项", "List Display Options", "一覧の表示設定"},
        {"列表密度", "List Density", "リスト密度"},
        {"正文摘要行数", "Preview Lines", "本文プレビュー行数"},
        {"关", "Off", "オフ"},
        {"1 行", "1", "1行"},
        {"2 行", "2", "2行"},
        {"3 行", "3", "3行"},
        {"首行突出显示", "Primary Line", "1 行目の表示"},
        {"发件人优先", "Sender First", "差出人優先"},
        {"主题优先", "Subject First", "件名優先"},
        {"选中自动标已读", "Auto Mark as Read", "選択時に自動で既読"},
        {"按日期分组（今天 / 昨天）", "Group by Date (Today / Yesterday)", "日付でグループ化（今日 / 昨日）"},
        {"按同主题会话折叠", "Fold Conversation Threads", "スレッドでまとめる"},
        {"统一收件箱显示邮箱角标", "Show Account Badge in Unified View", "統合受信箱でアカウント名を表示"},
        {"HTML 排版", "HTML Rendering", "HTML 表示"},
        {"切换为深色自适应", "Switch to Adaptive Dark", "ダークモード適応に切替"},
        {"切换为原始白底纸张", "Switch to Original Light Paper", "元の白背景で表示"},
        {"在浏览器中查看原 HTML", "View Original HTML in Browser", "ブラウザで元の HTML を開く"},
        {"编辑私人备注", "Edit Private Note", "メモを編集"},
        {"添加私人备注", "Add Private Note", "メモを追加"},
        {"将发件人存入通讯录", "Add Sender to Contacts", "差出人を連絡先に追加"},
        {"邮件正文", "Email Body", "メール本文"},
        {"复制邮件纯文本", "Copy Plain Text", "テキストをコピー"},
        {"打印 / 导出 PDF (⌘P)", "Print / Save PDF (⌘P)", "印刷 / PDF 書き出し (⌘P)"},
        {"查看邮件技术信息", "Message Info & Headers", "技術情報・ヘッダーを見る"},
        {"查看邮件原始源码 (MIME)", "View Raw Source (MIME)", "元のソース (MIME) を表示"},
        {"拉黑 / 拒收发件人", "Block Sender", "差出人を拒否"},
        {"字号缩放、排版切换与更多操作", "Font size, rendering & more actions",
         "文字サイズ・表示切替・その他"},
        {"在独立窗口打开此邮件 (⌘⇧O)", "Open in New Window (⌘⇧O)", "別ウィンドウで開く (⌘⇧O)"},
        {"在当前邮件正文中查找关键词…", "Find inside this message…", "このメール本文内を検索…"},
        {"上一个匹配", "Previous match", "前の一致"},
        {"私人邮件备注（仅本地可见）", "Private Note (Local Only)", "プライベートメモ（ローカル専用）"},
        {"保存备注", "Save Note", "メモを保存"},
        {"退订", "Unsubscribe", "配信停止"},
        {"发件人", "From", "差出人"},
        {"收件人", "To", "宛先"},
        {"主题", "Subject", "件名"},
        {"发送已读回执", "Send Receipt", "開封確認を送信"},
        {"全部保存", "Save All", "すべて保存"},
        {"已按隐私设置暂停加载外部图片。", "Remote images paused for privacy.",
         "プライバシー保護のため外部画像を非表示にしています。"},
        {"加载本封图片", "Load Images", "画像を読み込む"},
        {"正在从服务器拉取正文、图片与附件…", "Loading message body and attachments…",
         "本文・画像・添付ファイルを読み込み中…"},
        {"确认退订此发件人的订阅邮件？", "Unsubscribe from this sender?", "この差出人の配信を停止しますか？"},
        {"前往退订", "Unsubscribe", "配信停止へ進む"},
        {"选择一封邮件开始阅读", "Select a message to read", "メールを選択して閲覧"},
        {"专注阅读", "Focus Mode", "集中モード"},
        {"写新邮件", "Compose New Message", "新規メールを作成"},
        {"携带当前输入内容，在完整写信窗口中回复", "Pop out to full compose window",
         "フル作成ウィンドウで開く"},
        {"发送", "Send", "送信"},
        {"默认邮箱", "Default", "デフォルト"},
        {"另存为本地文件", "Save file to disk", "ローカルに保存"},
        {"用默认应用打开", "Open with Default App", "デフォルトアプリで開く"},
        {"点击直接预览打开，右侧按钮或右键另存为本地",
         "Click to open, or use save button / right-click to save",
         "クリックで開く・右ボタンまたは右クリックで保存"},
        {"邮件技术信息与信头", "Message Info & Headers", "メール技術情報とヘッダー"},
        {"邮件大小", "Largest First", "サイズが大きい順"},
        {"日历邀请", "Invite", "招待"},
        {"导入日历", "Add to Calendar", "カレンダーに追加"},
        {"邮件原始源码 (RFC 5322 / MIME)", "Raw Message Source (RFC 5322 / MIME)",
         "元のメッセージソース (MIME)"},
        {"复制源码", "Copy Source", "ソースをコピー"},
        {"往来邮件", "History", "やり取り履歴"},
        {"同主题", "Same Subject", "同じ件名"},
        {"收起列表", "Collapse", "折りたたむ"},
        {"展开查看", "Expand", "展開"},
        {"在新的独立窗口打开此邮件", "Open in Standalone Window", "別ウィンドウで開く"},
        {"1 小时后", "In 1 Hour", "1時間後"},
        {"今晚 20:00", "Tonight 20:00", "今夜 20:00"},
        {"明早 09:00", "Tomorrow 09:00", "明朝 09:00"},
        {"添加邮箱", "Add Account", "アカウント追加"},
        {"其他", "Other", "その他"},
        {"外观模式", "Appearance", "外観モード"},
        {"阅读字号", "Reader Font Size", "本文フォントサイズ"},
        {"预览卡片明暗", "Preview Mode", "プレビュー配色"},
        {"点击任意卡片立即切换全窗口主题", "Click any card to switch instantly",
         "カードをクリックして即座に適用"},
        {"当前使用", "Active", "使用中"},
        {"存储与 iCloud 同步", "Storage & iCloud Sync", "ストレージと iCloud 同期"},
        {"自定义本地邮件数据库目录，或将全部邮箱账号、加密凭据与数据安全备份至 iCloud 云盘",
         "Customize your local mail storage folder or back up accounts and encrypted vault to iCloud Drive",
         "ローカル保存先フォルダの変更や、iCloud Drive への安全なバックアップ・復元を行えます"},
        {"从 iCloud 恢复", "Restore from iCloud", "iCloud から復元"},
        {"从 iCloud 恢复全部", "Restore All from iCloud", "iCloud からすべて復元"},
        {"立即保存至 iCloud", "Back Up to iCloud", "今すぐ iCloud に保存"},
        {"本地保存目录", "Local Storage Folder", "ローカル保存先フォルダ"},
        {"iCloud 主目录", "iCloud Live Folder", "iCloud ライブ保存先"},
        {"自定义目录", "Custom Folder", "カスタムフォルダ"},
        {"系统默认", "System Default", "システム標準"},
        {"更改保存目录", "Change Storage Folder", "保存先フォルダを変更"},
        {"切换后可选择迁移全部邮箱、加密凭据、模板与离线邮件，MCP 同步生效",
         "Optionally migrate all accounts, encrypted vault, templates, and offline mail; MCP updates "
         "automatically",
         "全アカウント・暗号化データ・テンプレート・メールを移行でき、MCP にも即時反映されます"},
        {"选择目录…", "Choose Folder…", "フォルダを選択…"},
        {"iCloud 云盘保存", "iCloud Drive Backup", "iCloud Drive バックアップ"},
        {"iCloud 云盘已就绪", "iCloud Drive Ready", "iCloud Drive 利用可能"},
        {"未开启 iCloud 云盘", "iCloud Drive Unavailable", "iCloud Drive 未設定"},
        {"· 含 AES-256 加密凭据", "· Includes AES-256 Vault", "· AES-256 暗号化認証情報含む"},
        {"尚未在 iCloud 云盘创建备份", "No iCloud Drive backup yet",
         "iCloud Drive にバックアップはまだありません"},
        {"点击「立即保存至 iCloud」即可完整备份所有已添加邮箱、凭据与本地邮件数据",
         "Click “Back Up to iCloud” to snapshot all accounts, encrypted vault, and local mail data",
         "「今すぐ iCloud に保存」をクリックするとアカウント・暗号化情報・メールを一括保存します"},
        {"邮箱变动时自动保存至 iCloud", "Auto-Backup on Account Changes",
         "アカウント変更時に自動バックアップ"},
        {"直接以 iCloud 云盘作为实时主目录", "Use iCloud Drive as Live Folder",
         "iCloud Drive をリアルタイム保存先に使用"},
        {"设为实时目录", "Use as Live Folder", "ライブ保存先に設定"},
        {"是否迁移现有邮件与邮箱数据？", "Migrate existing mail and account data?",
         "既存のメールとアカウントデータを移行しますか？"},
        {"迁移数据并切换（推荐）", "Migrate & Switch (Recommended)", "移行して切り替え（推奨）"},
        {"仅切换目录（不迁移）", "Switch Without Migrating", "移行せずフォルダのみ切替"},
        {"确认从 iCloud 恢复全部数据？", "Restore all data from iCloud?",
         "iCloud からすべてのデータを復元しますか？"},
        {"立即恢复并覆盖当前数据", "Restore & Replace Current Data", "今すぐ復元して上書き"},
        {"选择此目录", "Select Folder", "このフォルダを選択"},
        {"所选目录与当前保存目录相同", "Selected folder is already active",
         "選択したフォルダはすでに現在の保存先です"},
        {"用此模板写信", "Use Template", "このテンプレートで作成"},
        {"正在检查新版本…", "Checking for updates…", "アップデートを確認中…"},
        {"检查更新失败：服务器暂时不可用", "Update check failed: server temporarily unavailable",
         "アップデート確認失敗：サーバーに接続できません"},
        {"今天", "Today", "今日"},
        {"昨天", "Yesterday", "昨日"},
        {"本周", "This Week", "今週"},
        {"更早", "Earlier", "それ以前"},
        {"当前列表已全部是已读状态", "All visible messages are already read",
         "表示中のメールはすべて既読です"},
        {"已清除颜色标签", "Color label cleared", "カラーラベルを解除しました"},
        {"已清除待办提醒", "Reminder cleared", "リマインダーを解除しました"},
        {"已保存邮件私人备注", "Private note saved", "プライベートメモを保存しました"},
        {"已清除邮件备注", "Private note cleared", "プライベートメモを削除しました"},
        {"已清除选中邮件的颜色标签", "Cleared labels for selected messages",
         "選択したメールのラベルを解除しました"},
        {"已清空所有演示账号数据", "Cleared all demo accounts and data",
         "デモアカウントとデータを削除しました"},
        {"暂不支持跨不同邮箱账号拖拽移动文件夹", "Moving messages across different accounts is not supported",
         "異なるアカウント間でのフォルダ移動には対応していません"},
        {"已取消定时发送，内容已恢复至写信窗口", "Scheduled send cancelled and reopened in Compose",
         "予約送信をキャンセルし作成ウィンドウで開きました"},
        {"当前收件箱暂无匹配规则的邮件", "No messages in Inbox matched active rules",
         "ルールに一致するメールはありませんでした"},
        {"已取消发送，邮件已重新打开编辑", "Send cancelled — reopened in Compose",
         "送信を取り消し、作成ウィンドウで再度開きました"},
    };
    // The screens state their chords with the modifier signs; a lookup gives this desktop's names.
    const auto shown = [](const char* stated) { return linuxKeyCaption(QString::fromUtf8(stated)).toStdString(); };
    // One object serves the whole list. It needs no initial preference, because the loop sets one
    // before each lookup.
    L10n l10n;
    for (const Stated& s : stated) {
        SCOPED_TRACE(s.key);
        l10n.setPreference(AppLanguage::en);
        // The stated text goes through linuxKeyCaption before the comparison, so "Sync All
        // Accounts Now (⌘R)" is expected with Ctrl+R. This line therefore tests the wording; the
        // exact names of the keys are pinned by the literal examples in
        // NoLookupShowsAModifierSign.
        EXPECT_EQ(l10n.t(std::string_view(s.key)), shown(s.english));
        l10n.setPreference(AppLanguage::ja);
        // Reads the same key again after the switch to Japanese, so an entry also shows that the
        // change of preference took effect between two lookups on one object.
        EXPECT_EQ(l10n.t(std::string_view(s.key)), shown(s.japanese));
    }
}

} // namespace
} // namespace tessary
