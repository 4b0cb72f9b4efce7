// The longest stall of the GUI thread while the storage page opens and its figures (the data
// folder's size, the cloud backup's manifest) are refreshed, over a data folder of 100,000
// messages. A 1 ms timer measures the gaps between its ticks from the page's show through the
// next 1.5 s, in which the refreshed figures arrive; best and median of that longest gap over several openings.
#include "BenchReport.h"
#include "EventLoopTasks.h"
#include "GeneratedStore.h"
#include "Localization/L10n.h"
#include "RecordingDesktopServices.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/StorageArea.h"
#include "Views/Workspace/StorageAndICloudView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace tessary;
using namespace tessary::testing;

constexpr int kOpenings = 7;

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench-storagepage-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    { const auto ws = bench::generateWorkspace(folder); }
    setenv("TESSARY_STORAGE_DIR", folder.c_str(), 1);
    QApplication app(argc, argv);
    L10n::shared().setPreference(AppLanguage::en);

    RecordingDesktop desktop;
    MailViewModel model(MailWorkspace::ofActiveDataFolder(), desktop.services());
    std::vector<double> stalls;
    for (int opening = 0; opening < kOpenings; ++opening) {
        StorageAndICloudView page(model, model.storage(), {}, true);
        page.resize(1000, 760);
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        ticks.start();
        page.show(); // the show itself counts: it lays out and starts the refresh
        last = clock.nsecsElapsed();
        longest = std::max(longest, last);
        QElapsedTimer limit;
        limit.start();
        // The refresh stats a handful of files on the pool: well within this window.
        while (limit.elapsed() < 1'500) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        bench::settle();
        ticks.stop();
        if (opening > 0) stalls.push_back(double(longest) / 1e6);
    }
    std::filesystem::remove_all(folder);
    std::sort(stalls.begin(), stalls.end());
    std::printf("storage page open and refresh over %d messages (%.1f MB managed): longest GUI stall best %6.2f ms"
                "   median %6.2f ms   (%zu openings)\n",
                bench::storedMessages, double(model.storage().storageUsageBytes()) / 1e6, stalls.front(),
                stalls[stalls.size() / 2], stalls.size());
    return 0;
}
