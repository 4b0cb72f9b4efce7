// Test access to the view model's private state: a store, vault and engine installed as start-up
// would install them (without starting anything), and the members a test needs to look at.
#pragma once

#include "Storage/MailStore.h"
#include "Storage/SecretStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/MailViewModel.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

namespace tessary {

struct MailViewModelProbe {
    // An engine over the store and vault that keeps both alive, as the view model's engine does.
    static std::shared_ptr<MailSyncEngine> makeEngine(std::shared_ptr<MailStore> store,
                                                      std::shared_ptr<SecretStore> secrets,
                                                      MailSyncEngine::Options options = {}) {
        auto* engine = new MailSyncEngine(*store, *secrets, std::move(options));
        return std::shared_ptr<MailSyncEngine>(engine, [store, secrets](MailSyncEngine* created) { delete created; });
    }

    // Installs the three together; an absent engine is made over the store and vault.
    static void install(MailViewModel& model, std::shared_ptr<MailStore> store, std::shared_ptr<SecretStore> secrets,
                        std::shared_ptr<MailSyncEngine> engine = nullptr) {
        if (!engine && store && secrets) engine = makeEngine(store, secrets);
        model.m_store = std::move(store);
        model.m_secretStore = std::move(secrets);
        model.m_engine = std::move(engine);
    }

    static const std::shared_ptr<MailStore>& store(const MailViewModel& model) { return model.m_store; }
    static const std::shared_ptr<MailSyncEngine>& engine(const MailViewModel& model) { return model.m_engine; }
    static const std::shared_ptr<SecretStore>& secretStore(const MailViewModel& model) { return model.m_secretStore; }

    // Sending and scheduled sends: one second of the undo-send countdown and the dispatcher's pause.
    static void setSendTiming(MailViewModel& model, std::chrono::milliseconds countdownStep,
                              std::chrono::milliseconds dispatcherPeriod) {
        model.m_undoSendStep = countdownStep;
        model.m_scheduledSendPeriod = dispatcherPeriod;
    }
};

} // namespace tessary
