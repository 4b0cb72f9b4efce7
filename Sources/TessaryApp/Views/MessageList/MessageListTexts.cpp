/*
 * Holds the wording of the message list as Chinese literals that double as lookup keys for the
 * localization. Nothing is translated when the constants are set up; text() and with() ask L10n on
 * every call, so a caller that fetches its text again after a language change gets the new
 * language. Rewording a literal therefore also changes the key it is looked up by.
 */
#include "Views/MessageList/MessageListTexts.h"

#include "Localization/L10n.h"

namespace tessary::ListText {

QString Text::text() const {
    return L10n::shared().t(QString::fromUtf8(key));
}

// The number goes to the lookup together with the key, whose %1 marks its place: with(3) on
// batchCount is for three selected messages.
QString Pieces::with(std::int64_t number) const {
    return L10n::shared().t(QString::fromUtf8(key), number);
}

const Text todoNoMatch = {"待办中没有符合当前搜索的邮件"};
const Text noRemindersMatch = {"当前搜索或筛选条件下没有待办提醒。"};
const Text viewAllTodos = {"查看全部待办"};
const Text noTodoReminders = {"暂无待办提醒"};
const Text rightClickHint = {"在任意邮件上右键选择「稍后提醒」或添加颜色标签，即可加入这里统一跟进。"};
const Text noMatchingMessages = {"没有找到匹配邮件"};
const Text tryAnotherKeyword = {"尝试更换关键词或清除顶部账号筛选"};
const Text clearSearch = {"清除搜索条件"};
const Text noMessages = {"暂无邮件"};
const Text syncHint = {"按 ⌘R 同步全部邮箱，或切换顶部筛选条件"};
const Text loadOlderIdle = {"加载更早的历史邮件"};
const Text loadOlderLoading = {"正在从服务器拉取更早邮件…"};
const Pieces remindersNoneMatch = {"你共有 %1 条待办提醒，只是不匹配当前搜索或筛选条件。"};
const Pieces batchCount = {"已选 %1 封"};
const Pieces batchSelectAll = {"全选当前 (%1)"};
const Text batchDeselectAll = {"取消全选"};
const Text batchRead = {"已读"};
const Text batchUnread = {"未读"};
const Text batchArchive = {"归档"};
// The part from @@ on belongs to the key and is passed to the lookup with the rest.
const Text batchStar = {"星标@@批量操作"};
const Text batchLabel = {"标签"};
const Text batchClearLabel = {"清除颜色标签"};
const Text batchExport = {"导出"};
const Text batchDelete = {"删除"};
const Text markReadTip = {"标记为已读 (U)"};
const Text markUnreadTip = {"标记为未读 (U)"};
const Text addStarTip = {"添加星标 (S)"};
const Text removeStarTip = {"取消星标 (S)"};
const Text chipCorrespondence = {"查看本次往来"};
const Text chipTooltip = {"直接展开该邮件所属的往来记录，并保留当前搜索命中标记"};
const Pieces chipThread = {"查看本次往来 (%1)"};
const Text resumeDraftTip = {"继续编辑此草稿"};
const Text hoverArchiveTip = {"归档邮件 (E)"};
const Text hoverMarkUnreadTip = {"标为未读 (U)"};
const Text hoverMarkReadTip = {"标为已读 (U)"};
const Text hoverDeleteTip = {"删除邮件 (可 ⌘Z 撤销)"};
const Text menuResumeDraft = {"继续编辑草稿"};
const Text menuOpenWindow = {"在独立窗口打开"};
const Text menuMarkUnread = {"标记为未读"};
const Text menuMarkRead = {"标记为已读"};
const Text menuRemoveStar = {"取消星标"};
const Text menuAddStar = {"添加星标"};
const Text menuColorLabel = {"标记颜色标签"};
const Text menuSnooze = {"稍后提醒 (Snooze)"};
const Text menuArchive = {"归档邮件"};
const Text menuMove = {"移动到文件夹"};
const Text menuBatch = {"批量选择此邮件"};
const Text menuForwardAttachment = {"作为 .eml 附件转发"};
const Text menuCorrespondence = {"查看本次往来"};
const Text menuFilterSender = {"筛选此发件人的全部邮件"};
const Text menuCopySender = {"复制发件人邮箱"};
const Text menuExport = {"导出为 .eml 文件"};
const Text menuBlock = {"拉黑 / 拒收"};
const Text menuDelete = {"删除邮件"};
const Pieces menuDeleteSelected = {"删除已选 %1 封邮件"};
// The same literal as batchClearLabel, so both share one lookup key and one translation.
const Text menuClearLabel = {"清除颜色标签"};
const Text menuClearReminder = {"清除待办提醒"};
const Text menuBlockSender = {"拒收此发件人"};
const Text menuBlockDomain = {"拒收整个发件域名"};

// Builds its text in one step, with the count for %1, rather than through a Pieces constant.
QString dragMoveText(std::int64_t count) {
    return L10n::shared().t(QStringLiteral("移动 %1 封邮件"), count);
}

} // namespace tessary::ListText
