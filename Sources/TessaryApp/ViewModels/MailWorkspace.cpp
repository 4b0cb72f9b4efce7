#include "ViewModels/MailWorkspace.h"

#include "Storage/LocalEncryptedSecretStore.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"

#include <optional>
#include <utility>

namespace tessary {

namespace {

// The engine over the store and the vault, keeping both alive while anyone holds it.
std::shared_ptr<MailSyncEngine> makeSyncEngine(std::shared_ptr<MailStore> store,
                                               std::shared_ptr<SecretStore> secretStore) {
    // The engine holds references; the holder keeps what they refer to alive for as long as
    // anyone (a sync still running on the pool) holds the engine.
    struct Holder {
        std::shared_ptr<MailStore> store;
        std::shared_ptr<SecretStore> secretStore;
        MailSyncEngine engine;
        Holder(std::shared_ptr<MailStore> s, std::shared_ptr<SecretStore> v)
            : store(std::move(s)), secretStore(std::move(v)), engine(*store, *secretStore) {}
    };
    auto holder = std::make_shared<Holder>(std::move(store), std::move(secretStore));
    return std::shared_ptr<MailSyncEngine>(holder, &holder->engine);
}

} // namespace

MailWorkspace MailWorkspace::ofActiveDataFolder() {
    MailWorkspace workspace;
    workspace.secretStore = std::make_shared<LocalEncryptedSecretStore>(std::nullopt, true);
    workspace.openStore = [] { return std::make_shared<MailStore>(); };
    return workspace;
}

MailWorkspace MailWorkspace::openActiveDataFolder() {
    auto store = std::make_shared<MailStore>();
    return over(std::move(store), std::make_shared<LocalEncryptedSecretStore>(std::nullopt, false));
}

MailWorkspace MailWorkspace::over(std::shared_ptr<MailStore> store, std::shared_ptr<SecretStore> secretStore,
                                  std::shared_ptr<MailSyncEngine> engine) {
    if (!engine && store && secretStore) engine = makeSyncEngine(store, secretStore);
    MailWorkspace workspace;
    workspace.store = std::move(store);
    workspace.secretStore = std::move(secretStore);
    workspace.engine = std::move(engine);
    return workspace;
}

} // namespace tessary
