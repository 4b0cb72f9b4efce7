// Messages dropped on a sidebar row become stars, archives, deletes or moves, one message at a
// time; and emptying one folder or every Trash folder.
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"

#include "Localization/L10n.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/PresentationArea.h"

#include <QPointer>

namespace tessary {

namespace {
// Turns a drag payload of message ids into actions on those messages, and empties folders through
// the sync engine. A drop is decoded to ids, each id is resolved to a message from the loaded list
// or else from the store, and the target's kind picks what is done, awaited message by message.
// emptyTrash takes one given folder, or every account's Trash when given none; emptyUnifiedTrash
// limits that to the filtered account by calling it folder by folder. The coroutines watch the
// area through a weak pointer and stop once it is gone.
const QString payloadPrefix = QStringLiteral("tessary-msg:");
} // namespace

// A payload without the prefix gives an empty list, which the drop handler treats as nothing to
// do. After the prefix, "a\n\nb" gives "a" and "b", while "a\r\nb" stays one id with its line
// break inside.
std::vector<std::string> MessageActions::decodeDragPayload(const QString& payload) {
    std::vector<std::string> ids;
    if (!payload.startsWith(payloadPrefix)) return ids;
    const QString rest = payload.mid(payloadPrefix.size());
    // Split at line feeds that do not follow a carriage return; empty pieces are dropped.
    qsizetype start = 0;
    // The loop takes one step past the last character, so that the end of the text closes the last
    // piece as a line feed would; without that step the last id would be lost.
    for (qsizetype i = 0; i <= rest.size(); ++i) {
        const bool end = i == rest.size();
        if (!end && !(rest[i] == u'\n' && (i == 0 || rest[i - 1] != u'\r'))) continue;
        if (i > start) ids.push_back(rest.mid(start, i - start).toStdString());
        start = i + 1;
    }
    return ids;
}

QCoro::Task<> MessageActions::handleDroppedMessages(QString payload, SidebarDropTarget target) {
    const std::vector<std::string> ids = decodeDragPayload(payload);
    if (ids.empty()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<MessageActions> self(this);
    std::vector<MailMessage> resolved;
    for (const std::string& id : ids) {
        // The list is searched afresh for each id and the row is copied out, since the rows may
        // change while a store lookup below is awaited.
        const auto row = std::find_if(m_list.messages().begin(), m_list.messages().end(),
                                      [&](const MailMessage& message) { return message.id == id; });
        if (row != m_list.messages().end()) {
            resolved.push_back(*row);
            continue;
        }
        // Checked here and not at the start, because rows already in the list resolve without a
        // store.
        if (!m_context.store()) continue;
        try {
            auto work = [store = m_context.store(), id] { return store->fetchMessageDetail(id); };
            auto stored = co_await onWorker(work);
            if (!self) co_return;
            if (stored) resolved.push_back(std::move(*stored));
        } catch (const std::exception&) {
            // A failed lookup drops this id alone; the remaining ids are still resolved.
            if (!self) co_return;
        }
    }
    if (resolved.empty()) co_return;

    using Kind = SidebarDropTarget::Kind;
    int acted = 0;
    int refused = 0;
    for (const MailMessage& message : resolved) {
        switch (target.kind) {
        case Kind::starred:
            // toggleStarred flips the flag, so a message that already has its star must be
            // skipped, or dropping it on the starred row would take the star away.
            if (message.isStarred) continue;
            co_await toggleStarred(message);
            break;
        case Kind::archive:
            if (message.folderRole == FolderRole::archive) continue;
            co_await archiveMessage(message);
            break;
        case Kind::trash:
            if (message.folderRole == FolderRole::trash) continue;
            co_await deleteMessage(message);
            break;
        case Kind::folder:
            // Ends the whole drop before any message is touched, so the dereferences below and in
            // the banner have a folder to work on.
            if (!target.folder) co_return;
            // A message from another account is counted and left where it is; the others of the
            // same drop still move.
            if (message.accountId != target.folder->accountId) {
                ++refused;
                continue;
            }
            if (message.folderId == target.folder->id) continue;
            co_await moveMessage(message, *target.folder);
            break;
        }
        if (!self) co_return;
        // The skips above go straight to the next message, so this counts just the messages handed
        // to an action. Of five dropped on a folder, with one already there and one from another
        // account, acted ends at 3 and refused at 1.
        ++acted;
    }
    if (target.kind == Kind::starred && acted > 0) {
        m_presentation.showBanner(L10n::shared().t(QStringLiteral("已为 %1 封邮件添加星标"), acted));
    } else if (target.kind == Kind::folder) {
        // Refusals are mentioned just when nothing moved: 3 moved and 1 refused reports the 3.
        // When every message was already in the folder, no banner appears.
        if (acted > 0) {
            m_presentation.showBanner(L10n::shared().t(QStringLiteral("已将 %1 封邮件移动至「%2」"), acted, shownFolderName(*target.folder)));
        } else if (refused > 0) {
            m_presentation.showBanner(QStringLiteral("暂不支持跨不同邮箱账号拖拽移动文件夹"), true);
        }
    }
}

QCoro::Task<> MessageActions::emptyTrash(std::optional<MailFolder> folder) {
    if (!m_context.engine()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<MessageActions> self(this);
    const auto engine = m_context.engine();
    if (folder) {
        const auto owner = m_accounts.account(folder->accountId);
        if (!owner) co_return; // only folders of known accounts are offered
        std::optional<QString> failure;
        try {
            auto work = [engine, target = *folder, owner = *owner] { engine->emptyFolder(target, owner); };
            co_await onWorker(work);
        } catch (const TessaryError& error) {
            // Kept for later instead of shown here: the reload has to come first, and C++ does not
            // allow co_await inside a catch handler.
            failure = failureText(error);
        }
        if (!self) co_return;
        // A server that refused still leaves the folder empty here: the list shows that.
        co_await m_context.reloadAll(false);
        if (!self) co_return;
        if (failure) {
            m_presentation.showBanner(L10n::shared().t(QStringLiteral("清空失败：%1"), *failure), true);
            co_return;
        }
        m_presentation.showBanner(L10n::shared().t(QStringLiteral("已清空「%1 · %2」"), QString::fromStdString(owner->displayName), shownFolderName(*folder)));
        co_return;
    }
    // Folders and owners are copied before the first await, so the loop does not walk the
    // accounts' own containers while they may be replaced.
    std::vector<std::pair<MailFolder, MailAccount>> trashFolders;
    for (const MailAccount& each : m_accounts.accounts()) {
        const auto folders = m_accounts.foldersByAccount().find(each.id);
        if (folders == m_accounts.foldersByAccount().end()) continue;
        for (const MailFolder& candidate : folders->second) {
            if (candidate.role == FolderRole::trash) trashFolders.emplace_back(candidate, each);
        }
    }
    std::optional<QString> failure;
    for (const auto& [trash, owner] : trashFolders) {
        try {
            auto work = [engine, trash, owner] { engine->emptyFolder(trash, owner); };
            co_await onWorker(work);
        } catch (const TessaryError& error) {
            failure = failureText(error);
        }
        if (!self) co_return;
        // The first failure ends the round. With three Trash folders and a failure on the second,
        // the first is done and the third is not tried; the reload below still runs, so the list
        // shows how far it got.
        if (failure) break;
    }
    co_await m_context.reloadAll(false);
    if (!self) co_return;
    if (failure) {
        m_presentation.showBanner(L10n::shared().t(QStringLiteral("清空失败：%1"), *failure), true);
        co_return;
    }
    m_presentation.showBanner(trashFolders.empty() ? QStringLiteral("废纸篓为空") : QStringLiteral("已清空全部废纸篓"));
}

QCoro::Task<> MessageActions::emptyUnifiedTrash() {
    QPointer<MessageActions> self(this);
    if (!m_navigation.accountFilterId()) {
        // An empty optional selects the branch of emptyTrash that goes through all accounts.
        std::optional<MailFolder> everyTrash;
        co_await emptyTrash(everyTrash);
        co_return;
    }
    // The filtered list counts only this account's Trash; emptying must not reach the others.
    std::vector<MailFolder> trashFolders;
    const FoldersByAccount& byAccount = m_accounts.foldersByAccount();
    if (const auto folders = byAccount.find(*m_navigation.accountFilterId()); folders != byAccount.end()) {
        for (const MailFolder& candidate : folders->second) {
            if (candidate.role == FolderRole::trash) trashFolders.push_back(candidate);
        }
    }
    // Without this answer the loop below would have nothing to do and the user would see no
    // reaction at all.
    if (trashFolders.empty()) {
        m_presentation.showBanner(QStringLiteral("废纸篓为空"));
        co_return;
    }
    for (const MailFolder& trash : trashFolders) {
        std::optional<MailFolder> one = trash;
        co_await emptyTrash(one);
        if (!self) co_return;
        // emptyTrash reports its own failure; the next folder waits for a retry.
        if (m_presentation.bannerNotice() && m_presentation.bannerNotice()->isError) co_return;
    }
}

} // namespace tessary
