// A theme switch: from the new theme being chosen to the main window having repainted its list
// and reader in it, over the demo workspace's accounts and messages with one message shown.
// Best and median over every switch of several rounds through the eight themes.
#include "BenchReport.h"
#include "Demo/DemoDataSeeder.h"
#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "RecordingDesktopServices.h"
#include "Storage/MailStore.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/MainWindow/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace tessary;
using namespace tessary::testing;

constexpr int kRounds = 6;

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    L10n::shared().setPreference(AppLanguage::en);

    const std::filesystem::path folder =
        std::filesystem::path(QDir::tempPath().toStdString()) / ("bench-themeswitch-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::remove_all(folder);
    std::vector<MailAccount> accounts;
    std::vector<MailMessage> messages;
    {
        MailStore store(folder / "mail.sqlite");
        DemoDataSeeder::seedDemoAccounts(store);
        accounts = store.fetchAccounts();
        messages = store.fetchMessages(MailStore::MessageQuery{.folderRole = FolderRole::inbox, .includeBodies = true});
    }
    std::filesystem::remove_all(folder);

    RecordingDesktop desktop;
    MailViewModel model(MailWorkspace::ofActiveDataFolder(), desktop.services());
    MailViewModelProbe::setHasBootstrapped(model, true);
    MailViewModelProbe::setAccounts(model, accounts);
    MailViewModelProbe::setMessages(model, messages);
    if (!messages.empty()) MailViewModelProbe::setSelectedMessageId(model, messages.front().id);

    MainWindow window(model);
    window.resize(1260, 780);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 800) QApplication::processEvents();

    std::vector<double> milliseconds;
    for (int round = 0; round < kRounds; ++round) {
        for (VisualVibe vibe : allCases<VisualVibe>()) {
            QElapsedTimer timer;
            timer.start();
            model.preferences().setVisualVibe(vibe);
            QApplication::processEvents(); // the views take the new palette
            window.repaint();              // and the whole window is drawn in it
            if (round > 0) milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("theme switch to repainted main window (%zu accounts, %zu messages listed, one shown): best %6.2f ms"
                "   median %6.2f ms   worst %6.2f ms   (%zu switches)\n",
                accounts.size(), messages.size(), milliseconds.front(), milliseconds[milliseconds.size() / 2],
                milliseconds.back(), milliseconds.size());
    return 0;
}
