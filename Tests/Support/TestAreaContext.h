// What an area asks of the core, for a test that builds areas through their constructors instead of
// the whole view model: a real store in the test's own folder (seeded with the test's accounts,
// folders and messages) with the engine and a vault over it, store work on the worker pool, and the
// banners recorded. What the core does by asking another area (reload the list, run a local change,
// refresh the counts) goes to that area once the test attaches it, as the core forwards it; until
// then it is inert. The background loops, the compose windows and the saved-account follow-up are
// the core's own and stay inert: a test of those builds the view model.
#pragma once

#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MailWorkspace.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/Windows.h"
#include "ViewModels/WorkspaceArea.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace tessary::testing {

class TestAreaContext final : public AreaContext {
public:
    struct Banner {
        QString text;
        bool isError = false;
        bool operator==(const Banner&) const = default;
    };

    TestAreaContext() : m_desktop(m_recording.services().completed()) {
        EXPECT_TRUE(m_folder.isValid());
        MailWorkspace workspace = MailWorkspace::over(
            std::make_shared<MailStore>(std::filesystem::path(m_folder.path().toStdString()) / "Tessary.sqlite"),
            std::make_shared<InMemorySecretStore>());
        m_store = std::move(workspace.store);
        m_secretStore = std::move(workspace.secretStore);
        m_engine = std::move(workspace.engine);
    }

    // The test's data, written to the store before the areas read it.
    void seed(const std::vector<MailAccount>& accounts, const std::vector<MailFolder>& folders = {},
              const std::vector<MailMessage>& messages = {}) {
        for (const MailAccount& account : accounts) m_store->upsertAccount(account);
        if (!folders.empty()) m_store->upsertFolders(folders);
        if (!messages.empty()) m_store->upsertMessages(messages);
    }

    // What the core's reload reads into the accounts area: the stored accounts, indexed, and their
    // folders (the counts and the workspace's lists stay the core's).
    void loadAccounts(AccountsArea& accounts) const {
        accounts.setAccounts(m_store->fetchAccounts());
        AccountIndex index;
        for (const MailAccount& account : accounts.accounts()) index.emplace(account.id, account);
        accounts.setAccountsById(std::move(index));
        accounts.setFolders(m_store->fetchFolders());
    }

    // The areas the core forwards to, as MailViewModel does; each stays unattached (its calls inert)
    // in a test that does not build it.
    void attach(MessageListArea& list) { m_list = &list; }
    void attach(MessageActions& actions) { m_actions = &actions; }

    RecordingDesktop& recording() { return m_recording; }
    const std::vector<Banner>& banners() const { return m_banners; }
    // Whether every operation that began store work has ended (a reload started by an intent).
    bool storeWorkEnded() const { return m_storeWork.inFlight() == 0; }
    // Runs the event loop until it has; false when some store work is still running after the wait.
    bool finishStoreWork() const { return waitUntil([this] { return storeWorkEnded(); }); }
    // How often an area asked for what stays inert here.
    int reloadAllRequests = 0;
    int backgroundRestarts = 0;

    // ---- Store work
    const std::shared_ptr<MailStore>& store() const override { return m_store; }
    const std::shared_ptr<MailSyncEngine>& engine() const override { return m_engine; }
    const std::shared_ptr<SecretStore>& secretStore() const override { return m_secretStore; }
    std::optional<StoreWorkTracker::Token> beginStoreWork() override { return m_storeWork.begin(); }
    const DesktopServices& desktop() const override { return m_desktop; }

    // ---- The user's changes and banners
    QCoro::Task<> runLocalChange(LocalChange change) override {
        if (!m_actions) {
            ADD_FAILURE() << "a local change needs the message actions attached";
            return noTask();
        }
        return m_actions->runLocalChange(std::move(change));
    }
    void showBanner(const QString& message, bool isError) override { m_banners.push_back({message, isError}); }

    // ---- What the areas ask the core to do again
    QCoro::Task<> reloadAll(bool) override {
        ++reloadAllRequests;
        return noTask();
    }
    QCoro::Task<> reloadMessages() override { return m_list ? m_list->reloadMessages() : noTask(); }
    void rebuildMessageDerivedCaches() override {
        if (m_list) m_list->rebuildMessageDerivedCaches();
    }
    QCoro::Task<> selectMessageWithoutMarkingRead(std::optional<std::string> messageId) override {
        return m_list ? m_list->selectMessage(std::move(messageId), false) : noTask();
    }
    void restartIMAPIdleWatchers() override { ++backgroundRestarts; }
    void restartAutoSyncScheduler() override { ++backgroundRestarts; }
    void stopScheduledSendDispatcher() override {}
    void followLock(bool) override {
        if (m_actions) m_actions->cancelDelayedMarkRead();
    }
    void cancelDelayedMarkRead() override {
        if (m_actions) m_actions->cancelDelayedMarkRead();
    }
    QCoro::Task<> markReadAutomatically(MailMessage message, MailAccount account,
                                        std::optional<MailFolder> folder) override {
        if (!m_actions || m_actions->isReadSetByHand(message.id)) return noTask();
        return m_actions->triggerAutoMarkReadIfConfigured(std::move(message), std::move(account), std::move(folder));
    }
    void forgetReadSetByHand(const std::string& messageId) override {
        if (m_actions) m_actions->forgetReadSetByHand(messageId);
    }
    QCoro::Task<MailMessage> hydrateMessageIfNeeded(MailMessage message) override {
        if (m_list) return m_list->hydrateMessageIfNeeded(std::move(message));
        return [](MailMessage given) -> QCoro::Task<MailMessage> { co_return given; }(std::move(message));
    }
    QCoro::Task<> refreshCountsAndRow(std::string messageId, std::optional<bool> isRead,
                                      std::optional<bool> isStarred) override {
        return m_actions ? m_actions->refreshCountsAndRow(std::move(messageId), isRead, isStarred) : noTask();
    }
    std::vector<SmartHighlight> highlightsOf(const MailMessage& message) const override {
        return MessageListArea::computeHighlights(message);
    }
    void reopenComposeFromDraft(const OutgoingMessage&, std::optional<std::string>, const QString&) override {}
    QCoro::Task<> refreshCounts() override { return m_actions ? m_actions->refreshSidebarCountsOnly() : noTask(); }
    void applyMessagePatch(const std::string& messageId, const MessageMutationPatch& change) override {
        if (m_actions) m_actions->applyAnnotation(messageId, change);
    }
    QCoro::Task<> followUpSavedAccount(MailAccount) override { return noTask(); }

protected:
    // The store and the engine are never replaced here.
    std::function<bool()> callStillCurrent(CallOwner) const override {
        return [] { return true; };
    }

private:
    static QCoro::Task<> noTask() { co_return; }

    QTemporaryDir m_folder;
    RecordingDesktop m_recording;
    DesktopServices m_desktop;
    std::shared_ptr<MailStore> m_store;
    std::shared_ptr<SecretStore> m_secretStore;
    std::shared_ptr<MailSyncEngine> m_engine;
    StoreWorkTracker m_storeWork;
    std::vector<Banner> m_banners;
    MessageListArea* m_list = nullptr;
    MessageActions* m_actions = nullptr;
};

// The message list and the areas it reads, made through their constructors in the order the core
// makes them (each after those it reads), over `context`, which forwards the list's operations to it.
struct ListAreas {
    explicit ListAreas(TestAreaContext& context)
        : navigation(context, reader,
                     Navigation::ListHooks{
                         .endSelection = [this] { list.endSelection(); },
                         .dropPendingReload = [this] { list.dropPendingReload(); },
                     }),
          accounts(context, navigation), preferences(context, accounts),
          workspace(context, accounts, navigation, reader),
          list(context, MessageListArea::Areas{
                            .navigation = navigation,
                            .preferences = preferences,
                            .accounts = accounts,
                            .reader = reader,
                            .workspace = workspace,
                        }) {
        context.attach(list);
    }

    ReaderArea reader;
    Navigation navigation;
    AccountsArea accounts;
    PreferencesArea preferences;
    WorkspaceArea workspace;
    MessageListArea list;
};

// The list's areas with the banner, the lock, the windows and the message actions, made through
// their constructors in the core's order; the context runs its local changes, count refreshes and
// automatic marks through these actions, as the core runs them through its own.
struct ActionAreas : ListAreas {
    explicit ActionAreas(TestAreaContext& context)
        : ListAreas(context), lock(context, preferences),
          windows(context, Windows::Areas{
                               .navigation = navigation,
                               .accounts = accounts,
                               .lock = lock,
                               .preferences = preferences,
                               .presentation = presentation,
                               .list = list,
                               .reader = reader,
                           }),
          actions(context, MessageActions::Areas{
                               .navigation = navigation,
                               .accounts = accounts,
                               .lock = lock,
                               .preferences = preferences,
                               .presentation = presentation,
                               .workspace = workspace,
                               .list = list,
                               .reader = reader,
                           }) {
        context.attach(actions);
    }

    PresentationArea presentation;
    LockArea lock;
    Windows windows;
    MessageActions actions;
};

} // namespace tessary::testing
