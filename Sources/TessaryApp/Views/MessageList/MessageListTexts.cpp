#include "Views/MessageList/MessageListTexts.h"

#include "Localization/KeyCaption.h"
#include "Localization/L10n.h"

namespace tessary::ListText {

QString Text::pick() const {
    return linuxKeyCaption(L10n::shared().pick(QString::fromUtf8(zh), QString::fromUtf8(en), QString::fromUtf8(ja)));
}

namespace {
QString compose(const Pieces::Language& language, std::int64_t number) {
    const QString n = QString::number(number);
    if (!language.second)
        return n + QString::fromUtf8(language.first);
    return QString::fromUtf8(language.first) + n + QString::fromUtf8(language.second);
}
} // namespace

QString Pieces::with(std::int64_t number) const {
    return L10n::shared().pick(compose(zh, number), compose(en, number), compose(ja, number));
}

const Text todoNoMatch = {"待办中没有符合当前搜索的邮件", "No To-Do items match your current filter", "現在の検索条件に一致する ToDo はありません"};
const Text noRemindersMatch = {"当前搜索或筛选条件下没有待办提醒。", "No reminders match the active search or filter.", "現在の条件に一致する ToDo がありません。"};
const Text viewAllTodos = {"查看全部待办", "View All To-Dos", "すべての ToDo を表示"};
const Text noTodoReminders = {"暂无待办提醒", "No To-Do Reminders", "ToDo リマインダーはありません"};
const Text rightClickHint = {"在任意邮件上右键选择「稍后提醒」或添加颜色标签，即可加入这里统一跟进。", "Right-click any email to Snooze or add a color label to track it here.", "メールを右クリックしてスヌーズやカラーラベルを付けるとここに表示されます。"};
const Text noMatchingMessages = {"没有找到匹配邮件", "No Matching Messages", "一致するメールがありません"};
const Text tryAnotherKeyword = {"尝试更换关键词或清除顶部账号筛选", "Try another keyword or clear active filters", "別のキーワードを試すかフィルタをクリアしてください"};
const Text clearSearch = {"清除搜索条件", "Clear Search", "検索をクリア"};
const Text noMessages = {"暂无邮件", "No Messages", "メールがありません"};
const Text syncHint = {"按 ⌘R 同步全部邮箱，或切换顶部筛选条件", "Press ⌘R to sync all accounts or switch filters", "⌘R で全アカウントを同期するか、フィルタを変更してください"};
const Text loadOlderIdle = {"加载更早的历史邮件", "Load Older Messages", "さらに古いメールを読み込む"};
const Text loadOlderLoading = {"正在从服务器拉取更早邮件…", "Loading older messages…", "過去のメールを読み込み中…"};
const Pieces remindersNoneMatch = {{"你共有 ", " 条待办提醒，只是不匹配当前搜索或筛选条件。"}, {"You have ", " reminders, none matching the active search."}, {" 件の ToDo がありますが、現在の検索条件に一致しません。"}};
const Pieces batchCount = {{"已选 ", " 封"}, {" selected"}, {" 件選択"}};
const Pieces batchSelectAll = {{"全选当前 (", ")"}, {"Select All (", ")"}, {"すべて選択 (", ")"}};
const Text batchDeselectAll = {"取消全选", "Deselect All", "選択解除"};
const Text batchRead = {"已读", "Read", "既読"};
const Text batchUnread = {"未读", "Unread", "未読"};
const Text batchArchive = {"归档", "Archive", "アーカイブ"};
const Text batchStar = {"星标", "Star", "スター"};
const Text batchLabel = {"标签", "Label", "ラベル"};
const Text batchClearLabel = {"清除颜色标签", "Clear Label", "ラベルを解除"};
const Text batchExport = {"导出", "Export", "書出"};
const Text batchDelete = {"删除", "Delete", "削除"};
const Text markReadTip = {"标记为已读 (U)", "Mark as Read (U)", "既読にする (U)"};
const Text markUnreadTip = {"标记为未读 (U)", "Mark as Unread (U)", "未読にする (U)"};
const Text addStarTip = {"添加星标 (S)", "Add Star (S)", "スターを付ける (S)"};
const Text removeStarTip = {"取消星标 (S)", "Remove Star (S)", "スターを解除 (S)"};
const Text chipCorrespondence = {"查看本次往来", "View Correspondence", "やり取りを見る"};
const Text chipTooltip = {"直接展开该邮件所属的往来记录，并保留当前搜索命中标记", "Open the correspondence thread for this result while keeping search match highlights", "検索一致を維持したままこのメールのやり取りを開きます"};
const Pieces chipThread = {{"查看本次往来 (", ")"}, {"View Thread (", ")"}, {"このやり取りを見る (", ")"}};
const Text resumeDraftTip = {"继续编辑此草稿", "Resume editing draft", "下書きを編集"};
const Text hoverArchiveTip = {"归档邮件 (E)", "Archive (E)", "アーカイブ (E)"};
const Text hoverMarkUnreadTip = {"标为未读 (U)", "Mark Unread (U)", "未読にする (U)"};
const Text hoverMarkReadTip = {"标为已读 (U)", "Mark Read (U)", "既読にする (U)"};
const Text hoverDeleteTip = {"删除邮件 (可 ⌘Z 撤销)", "Delete (⌘Z to undo)", "削除 (⌘Z で取消)"};
const Text menuResumeDraft = {"继续编辑草稿", "Resume Draft", "下書きを編集"};
const Text menuOpenWindow = {"在独立窗口打开", "Open in New Window", "別ウィンドウで開く"};
const Text menuMarkUnread = {"标记为未读", "Mark as Unread", "未読にする"};
const Text menuMarkRead = {"标记为已读", "Mark as Read", "既読にする"};
const Text menuRemoveStar = {"取消星标", "Remove Star", "スターを解除"};
const Text menuAddStar = {"添加星标", "Add Star", "スターを付ける"};
const Text menuColorLabel = {"标记颜色标签", "Color Label", "カラーラベル"};
const Text menuSnooze = {"稍后提醒 (Snooze)", "Snooze", "スヌーズ"};
const Text menuArchive = {"归档邮件", "Archive", "アーカイブ"};
const Text menuMove = {"移动到文件夹", "Move to Folder", "フォルダへ移動"};
const Text menuBatch = {"批量选择此邮件", "Select for Batch Actions", "複数選択に追加"};
const Text menuForwardAttachment = {"作为 .eml 附件转发", "Forward as .eml Attachment", ".eml 添付で転送"};
const Text menuCorrespondence = {"查看本次往来", "View Correspondence", "やり取りを見る"};
const Text menuFilterSender = {"筛选此发件人的全部邮件", "Filter by This Sender", "この差出人で絞り込む"};
const Text menuCopySender = {"复制发件人邮箱", "Copy Sender Address", "差出人アドレスをコピー"};
const Text menuExport = {"导出为 .eml 文件", "Export as .eml", ".eml として書き出す"};
const Text menuBlock = {"拉黑 / 拒收", "Block Sender", "ブロック / 拒否"};
const Text menuDelete = {"删除邮件", "Delete Message", "メールを削除"};
const Pieces menuDeleteSelected = {{"删除已选 ", " 封邮件"}, {"Delete ", " Selected"}, {"選択した ", " 件を削除"}};
const Text menuClearLabel = {"清除颜色标签", "Clear Label", "ラベルを解除"};
const Text menuClearReminder = {"清除待办提醒", "Clear Reminder", "リマインダーを解除"};
const Text menuBlockSender = {"拒收此发件人", "Block This Sender", "この差出人を拒否"};
const Text menuBlockDomain = {"拒收整个发件域名", "Block Entire Domain", "ドメイン全体を拒否"};

QString dragMoveText(std::int64_t count) {
    return L10n::shared().t(QStringLiteral("移动 %1 封邮件"), count);
}

} // namespace tessary::ListText
