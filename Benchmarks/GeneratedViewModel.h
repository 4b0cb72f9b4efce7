// A view model over a freshly generated store beside the benchmark program, with the preferences
// that keep every server and background loop away, started up to the end of its first reload.
// Shared by the benchmarks that drive views over a large store.
#pragma once

#include "EventLoopTasks.h"
#include "GeneratedStore.h"
#include "MailViewModelProbe.h"
#include "RecordingDesktopServices.h"

#include "Storage/InMemorySecretStore.h"
#include "ViewModels/MailViewModel.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tessary::bench {

struct GeneratedViewModel {
    GeneratedViewModel(std::filesystem::path folder, Workspace generated)
        : folder(std::move(folder)), accounts(generated.accounts), folders(generated.folders),
          store(std::move(generated.store)) {}

    std::filesystem::path folder;
    std::vector<MailAccount> accounts;
    std::vector<std::vector<MailFolder>> folders; // as Workspace::folders
    std::shared_ptr<MailStore> store;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    testing::RecordingDesktop desktop;
    MailViewModel model{MailWorkspace::over(store, secrets), desktop.services()};
};

// The store is generated in `folderName` beside the program (made afresh); none, after a message,
// when the first reload does not finish.
inline std::unique_ptr<GeneratedViewModel> startGeneratedViewModel(const std::string& folderName,
                                                                   int messages = storedMessages) {
    QSettings().clear();
    QSettings().setValue(QStringLiteral("tessary.autoSyncInterval"), 0);
    QSettings().setValue(QStringLiteral("tessary.enableIMAPIdlePush"), false);
    const std::filesystem::path folder =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / folderName;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto started = std::make_unique<GeneratedViewModel>(folder, generateWorkspace(folder, messages));
    if (!finish([&] { return started->model.reloadAll(); })) {
        std::printf("the first reload did not finish\n");
        return nullptr;
    }
    MailViewModelProbe::setHasBootstrapped(started->model, true);
    return started;
}

} // namespace tessary::bench
