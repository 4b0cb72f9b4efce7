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

    // Navigation as a benchmark arranges it: the value only. The intents (show, filterBy,
    // filterByAccount) reload the list from the store, which replaces the rows the list benchmark
    // arranges in memory by the thousand; a mailbox shown over such rows no intent produces.
    static void setSelection(MailViewModel& model, SidebarSelection selection) {
        model.navigation().setSelection(std::move(selection));
    }

    // The message list as a test arranges it: the values only, without the reload or the rebuild.
    // No intent makes rows without a store behind them (the reload reads them from the store), nor
    // a highlight label the extractor does not give: the palette's screenshots and the benchmarks
    // draw rows arranged in memory, and the row wiring's test a "Code" label.
    static void setMessages(MailViewModel& model, std::vector<MailMessage> value) {
        model.list().setMessages(messageRows(std::move(value)));
    }
    static void setPrimaryHighlightsByMessageId(MailViewModel& model, HighlightByMessageId value) {
        model.list().setPrimaryHighlightsByMessageId(std::move(value));
    }
    // Multi-selection: toggleSelectionMode enters the mode with nothing checked and toggleChecked
    // checks rows in or out of it, but always sets the anchor; a row checked outside the mode with
    // no anchor no intent produces. The list benchmark leaves the mode between its passes.
    static void setIsSelectionMode(MailViewModel& model, bool value) { model.list().setIsSelectionMode(value); }
    static void setCheckedMessageIds(MailViewModel& model, std::unordered_set<std::string> value) {
        model.list().setCheckedMessageIds(std::move(value));
    }

    // The reader as a test arranges it. Selecting a message (MessageListArea::selectMessage) fills
    // it from the store on the worker pool and needs the message's account loaded by the core's
    // reload; an open message no store holds, a detail that changes at once without a turn of the
    // event loop (a race with a count finishing), or bytes a server load brings no intent produces.
    static void setSelectedMessageId(MailViewModel& model, std::optional<std::string> id) {
        model.reader().setSelectedMessageId(std::move(id));
    }
    static void setSelectedMessageDetail(MailViewModel& model, std::optional<MailMessage> detail) {
        model.reader().setSelectedMessageDetail(std::move(detail));
    }
    static void setQuickReplyDrafts(MailViewModel& model, TextByMessageId drafts) {
        model.reader().setQuickReplyDrafts(std::move(drafts));
    }

    // The workspace data as a benchmark arranges it without the store (a stored address book is
    // read in by a reload): the contacts page's benchmark fills thousands of contacts.
    static void setContacts(MailViewModel& model, std::vector<MailContact> contacts) {
        model.workspace().setContacts(std::move(contacts));
    }

    // A given banner notice (its id and undo button) without showBanner's translation and timer no
    // intent produces: the demo's look keeps a banner that has no row of its own on screen. The lock
    // and the sheets have intents (lockNow, unlock in LockIntents.h, showAddAccount, editAccount,
    // showShortcutGuide, showCommandPalette, previewEML), which every test uses.
    static void setBannerNotice(MailViewModel& model, std::optional<BannerNotice> notice) {
        model.presentation().setBannerNotice(std::move(notice));
    }

    // The accounts and sync state as a test arranges them: the values only, without a reload. The
    // core's reload (reloadAll) reads accounts and folders from the store, so lists that disagree
    // with each other (an account listed but not indexed, or gone while its watcher runs), folders
    // in an order the store does not give, an account the store refuses, start-up marked done
    // without running (the window suites' list pane drawn empty, no push watch started), and syncs
    // or watchers in flight without a server no intent produces.
    static void setAccounts(MailViewModel& model, std::vector<MailAccount> accounts) {
        model.accountsArea().setAccounts(std::move(accounts));
    }
    static void setAccountsById(MailViewModel& model, AccountIndex accounts) {
        model.accountsArea().setAccountsById(std::move(accounts));
    }
    static void setFoldersByAccount(MailViewModel& model, FoldersByAccount folders) {
        model.accountsArea().setFoldersByAccount(std::move(folders));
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
