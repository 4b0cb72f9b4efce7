// What a view model works on: the store, the vault and the engine over both. The view model takes
// it at construction and replaces the three only together (a storage switch, a restore). Not to be
// confused with the workspace area (`MailViewModel::workspace()`: templates, rules, contacts).
#pragma once

#include <functional>
#include <memory>

namespace tessary {

class MailStore;
class MailSyncEngine;
class SecretStore;

struct MailWorkspace {
    std::shared_ptr<MailStore> store;
    std::shared_ptr<SecretStore> secretStore;
    std::shared_ptr<MailSyncEngine> engine;
    // A workspace to be opened: bootstrap() finds no store and runs this on the worker pool (it
    // blocks), then makes the engine over the store and the vault. What it throws is shown.
    std::function<std::shared_ptr<MailStore>()> openStore;

    // The program's: the vault of the active data folder now (creating it touches no file, and it
    // takes over secrets still in the legacy Keychain), its store once bootstrap() opens it.
    static MailWorkspace ofActiveDataFolder();
    // The active data folder opened now, with a vault of its own and the engine (blocking).
    static MailWorkspace openActiveDataFolder();
    // Open already: the store and the vault, with the engine given or else one made over both.
    static MailWorkspace over(std::shared_ptr<MailStore> store, std::shared_ptr<SecretStore> secretStore,
                              std::shared_ptr<MailSyncEngine> engine = nullptr);
};

} // namespace tessary
