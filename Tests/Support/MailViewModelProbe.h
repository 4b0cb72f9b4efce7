// Test access to the view model's private state: the members a test needs to look at or arrange.
// A test gives its store, vault and engine at construction (`MailWorkspace::over`). A test that can
// reach a state through an intent over a seeded store does so (TestAreaContext.h builds the areas
// alone); each setter below says which state no intent produces.
#pragma once

#include "Storage/MailStore.h"
#include "Storage/SecretStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/SyncArea.h"
#include "ViewModels/WorkspaceArea.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tessary {

struct MailViewModelProbe {
    // An engine with the options a test needs (scripted or counted clients) for `MailWorkspace::over`;
    // it keeps the store and vault alive, as the program's engine does.
    static std::shared_ptr<MailSyncEngine> makeEngine(std::shared_ptr<MailStore> store,
                                                      std::shared_ptr<SecretStore> secrets,
                                                      MailSyncEngine::Options options = {}) {
        auto* engine = new MailSyncEngine(*store, *secrets, std::move(options));
        return std::shared_ptr<MailSyncEngine>(engine, [store, secrets](MailSyncEngine* created) { delete created; });
    }

    // The engine and vault of the workspace the view model holds (bootstrap() opened the data folder's).
    static const std::shared_ptr<MailSyncEngine>& engine(const MailViewModel& model) { return model.m_engine; }
    static const std::shared_ptr<SecretStore>& secretStore(const MailViewModel& model) { return model.m_secretStore; }

    // Sync orchestration and background loops (SyncArea): no intent shows the busy count, the
    // automatic sync's task or the watchers themselves, nor shortens the pauses.
    static std::optional<std::int64_t> busyFailures(const MailViewModel& model, const Uuid& accountId) {
        const auto& failures = model.sync().m_consecutiveOutlookBusyFailures;
        const auto found = failures.find(accountId);
        if (found == failures.end()) return std::nullopt;
        return found->second;
    }
    static const std::optional<TaskHandle>& autoSyncTask(const MailViewModel& model) { return model.sync().m_autoSyncTask; }
    static std::unordered_set<Uuid> watchedAccountIds(const MailViewModel& model) {
        std::unordered_set<Uuid> ids;
        for (const auto& [id, watcher] : model.sync().m_idleTasksByAccount) ids.insert(id);
        return ids;
    }
    // Scheduled sends (SendingArea): no intent shows the dispatcher's task or shortens its pause.
    static std::optional<TaskHandle>& scheduledSendPollTask(MailViewModel& model) {
        return model.sending().m_scheduledSendPollTask;
    }
    // Scales the automatic sync period and the pause before the wake sync (1 keeps them as they are).
    static void setBackgroundTimeScale(MailViewModel& model, double scale) { model.sync().m_backgroundTimeScale = scale; }
    static StoreWorkTracker& storeWork(MailViewModel& model) { return model.m_storeWork; }

    // Navigation as a test arranges it: the value only. The intents (show, filterBy, filterByAccount)
    // reload the list from the store, which replaces rows a test arranged in memory (setMessages);
    // a mailbox or filter shown over such rows no intent produces. Over a seeded store, use them.
    static void setSelection(MailViewModel& model, SidebarSelection selection) {
        model.navigation().setSelection(std::move(selection));
    }
    static void setQuickFilter(MailViewModel& model, MessageQuickFilter filter) { model.navigation().setQuickFilter(filter); }
    static void setAccountFilterId(MailViewModel& model, std::optional<Uuid> accountId) {
        model.navigation().setAccountFilterId(std::move(accountId));
    }

    // The message list as a test arranges it: the values only, without the reload or the rebuild.
    // No intent makes rows without a store behind them (the reload reads them from the store), nor
    // derived maps that disagree with the rows; the window suites and the ordering tests draw rows
    // arranged in memory. The visible list holds the loaded row of each message it shares with the
    // loaded list, as a rebuild would.
    static void setMessages(MailViewModel& model, std::vector<MailMessage> value) {
        model.list().setMessages(messageRows(std::move(value)));
    }
    static void setVisibleMessages(MailViewModel& model, std::vector<MailMessage> value) {
        std::unordered_map<std::string, MessageRow> loaded;
        for (const MessageRow& row : model.list().messages()) loaded.emplace(row->id, row);
        std::vector<MessageRow> rows;
        rows.reserve(value.size());
        for (MailMessage& message : value) {
            const auto found = loaded.find(message.id);
            rows.push_back(found != loaded.end() && *found->second == message
                               ? found->second
                               : MessageRow(std::move(message)));
        }
        model.list().setVisibleMessages(std::move(rows));
    }
    static void setThreadCountByMessageId(MailViewModel& model, CountByMessageId value) {
        model.list().setThreadCountByMessageId(std::move(value));
    }
    static void setPrimaryHighlightsByMessageId(MailViewModel& model, HighlightByMessageId value) {
        model.list().setPrimaryHighlightsByMessageId(std::move(value));
    }
    // startSelectionWith enters multi-selection with rows checked one at a time; the mode without a
    // checked row, checked rows outside the mode, and an anchor on a row the list no longer holds
    // no intent produces.
    static void setIsSelectionMode(MailViewModel& model, bool value) { model.list().setIsSelectionMode(value); }
    static void setCheckedMessageIds(MailViewModel& model, std::unordered_set<std::string> value) {
        model.list().setCheckedMessageIds(std::move(value));
    }
    static void setSelectionAnchorId(MailViewModel& model, std::optional<std::string> value) {
        model.list().setSelectionAnchorId(std::move(value));
    }
    // Only a local change records a patch, and only after the store took it.
    static void setMessageMutationPatches(MailViewModel& model, PatchByMessageId value) {
        model.list().setMessageMutationPatches(std::move(value));
    }

    // The reader as a test arranges it. Selecting a message (MessageListArea::selectMessage) fills
    // it from the store and needs the message's account loaded by the core's reload; an open
    // message no store holds, an id without its detail, or a detail still loading no intent
    // produces.
    static void setSelectedMessageId(MailViewModel& model, std::optional<std::string> id) {
        model.reader().setSelectedMessageId(std::move(id));
    }
    static void setSelectedMessageDetail(MailViewModel& model, std::optional<MailMessage> detail) {
        model.reader().setSelectedMessageDetail(std::move(detail));
    }
    static void setRelatedThreadMessages(MailViewModel& model, std::vector<MailMessage> messages) {
        model.reader().setRelatedThreadMessages(std::move(messages));
    }
    static void setRelatedCorrespondenceMessages(MailViewModel& model, std::vector<MailMessage> messages) {
        model.reader().setRelatedCorrespondenceMessages(std::move(messages));
    }
    static void setIsLoadingDetail(MailViewModel& model, bool loading) { model.reader().setIsLoadingDetail(loading); }
    static void setQuickReplyDrafts(MailViewModel& model, TextByMessageId drafts) {
        model.reader().setQuickReplyDrafts(std::move(drafts));
    }
    static void setCorrespondenceHighlightedQuery(MailViewModel& model, QString query) {
        model.reader().setCorrespondenceHighlightedQuery(std::move(query));
    }

    // The workspace data as a test or benchmark arranges it without the store (a stored address
    // book or queue is read in by a reload): the contacts page's benchmark fills thousands of
    // contacts, the sidebar's test a queue entry no store would take.
    static void setContacts(MailViewModel& model, std::vector<MailContact> contacts) {
        model.workspace().setContacts(std::move(contacts));
    }
    static void setScheduledSends(MailViewModel& model, std::vector<ScheduledSendJob> jobs) {
        model.workspace().setScheduledSends(std::move(jobs));
    }

    // The lock as a test arranges it: the value with its effects on the windows, without asking the
    // owner. lockNow and unlock (LockIntents.h) produce both states and the view-model suites use
    // them; the window suites' uses are still to move.
    static void setIsLocked(MailViewModel& model, bool locked) { model.lock().setIsLocked(locked); }

    // The presentation as a test arranges it: the values only. The sheets' intents (showAddAccount,
    // editAccount, showShortcutGuide, showCommandPalette, previewEML) set the same values: the uses
    // left, in window suites, are still to move. A given banner notice (its id and undo button)
    // without showBanner's translation and timer no intent produces.
    static void setShowingAddAccount(MailViewModel& model, bool shown) {
        model.presentation().setShowingAddAccount(shown);
    }
    static void setEditingAccount(MailViewModel& model, std::optional<MailAccount> account) {
        model.presentation().setEditingAccount(std::move(account));
    }
    static void setShowingShortcutGuide(MailViewModel& model, bool shown) {
        model.presentation().setShowingShortcutGuide(shown);
    }
    static void setShowingCommandPalette(MailViewModel& model, bool shown) {
        model.presentation().setShowingCommandPalette(shown);
    }
    static void setPreviewingEMLMessage(MailViewModel& model, std::optional<MailMessage> message) {
        model.presentation().setPreviewingEMLMessage(std::move(message));
    }
    static void setBannerNotice(MailViewModel& model, std::optional<BannerNotice> notice) {
        model.presentation().setBannerNotice(std::move(notice));
    }

    // The accounts, counts and sync state as a test arranges them: the values only, without a reload.
    // The core's reload (reloadAll) reads accounts, folders and counts from the store, so lists
    // that disagree with each other (an account listed but not indexed), counts no stored mail
    // gives, start-up marked done without running, and syncs or watchers in flight without a
    // server no intent produces.
    static void setAccounts(MailViewModel& model, std::vector<MailAccount> accounts) {
        model.accountsArea().setAccounts(std::move(accounts));
    }
    static void setAccountsById(MailViewModel& model, AccountIndex accounts) {
        model.accountsArea().setAccountsById(std::move(accounts));
    }
    static void setFoldersByAccount(MailViewModel& model, FoldersByAccount folders) {
        model.accountsArea().setFoldersByAccount(std::move(folders));
    }
    static void setFoldersById(MailViewModel& model, FolderIndex folders) {
        model.accountsArea().setFoldersById(std::move(folders));
    }
    static void setUnifiedInboxUnread(MailViewModel& model, std::int64_t count) {
        model.accountsArea().setUnifiedInboxUnread(count);
    }
    static void setTotalUnread(MailViewModel& model, std::int64_t count) {
        model.accountsArea().setTotalUnread(count);
    }
    static void setTotalStarred(MailViewModel& model, std::int64_t count) {
        model.accountsArea().setTotalStarred(count);
    }
    static void setTodoReminderCount(MailViewModel& model, std::int64_t count) {
        model.accountsArea().setTodoReminderCount(count);
    }
    static void setHasBootstrapped(MailViewModel& model, bool done) {
        model.accountsArea().setHasBootstrapped(done);
    }
    static void setSyncingAccountIds(MailViewModel& model, std::unordered_set<Uuid> ids) {
        model.accountsArea().setSyncingAccountIds(std::move(ids));
    }
    static void setIdleConnectedAccountIds(MailViewModel& model, std::unordered_set<Uuid> ids) {
        model.accountsArea().setIdleConnectedAccountIds(std::move(ids));
    }

    // The undo-send toast as a test arranges it: the value only, with no message behind it (a send
    // makes the toast only with a message on its way).
    static void setPendingSend(MailViewModel& model, std::optional<PendingScheduledSend> send) {
        model.sending().setPendingSend(std::move(send));
    }

    // List pipeline (MessageListArea): every reload of the list takes the next generation, which no
    // intent shows.
    static std::uint64_t reloadGeneration(const MailViewModel& model) { return model.list().m_reloadGeneration; }

    // Sending and scheduled sends: one second of the undo-send countdown and the dispatcher's pause.
    static void setSendTiming(MailViewModel& model, std::chrono::milliseconds countdownStep,
                              std::chrono::milliseconds dispatcherPeriod) {
        model.sending().m_step = countdownStep;
        model.sending().m_scheduledSendPeriod = dispatcherPeriod;
    }
};

} // namespace tessary
