// The GUI thread's longest stall while the update service checks the feed and downloads, verifies
// and unpacks a 64 MB signed package from the update rig's loopback HTTPS server, with the main
// window and its update banner following the progress. A 1 ms timer on the GUI thread measures the
// longest gap between its ticks. Prints the best and median of several runs (goal: <= 16 ms).
#include "BenchReport.h"
#include "UpdateBench.h"
#include "Platform/Crypto.h"
#include "Platform/Files.h"
#include "Platform/Http.h"
#include "Platform/Json.h"
#include "ViewModels/AppUpdateService.h"
#include "ViewModels/MailViewModel.h"
#include "Views/MainWindow/MainWindow.h"

#include "RecordingDesktopServices.h"
#include "TestSupport.h"
#include "UpdateSigning.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace tessary;

namespace {

// Size of the resource before packing. Its random bytes hardly compress, so the gzipped package
// stays close to 64 MB.
constexpr std::size_t payloadSize = 64u * 1024 * 1024;
constexpr int runs = 7;

// Sorts its own copy, so the caller keeps the run order. The list must not be empty; of seven
// values it returns index 3, the fourth smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// An install folder with a large resource, tarred: the kind of package the service unpacks.
std::string makePackage(const std::filesystem::path& work) {
    const auto folder = work / "install";
    std::filesystem::create_directories(folder / "bin");
    std::filesystem::create_directories(folder / "share");
    files::writeNewFile(folder / "bin", "Tessary", "#!/bin/sh\nexit 0\n", 0755);
    files::writeNewFile(folder, AppUpdateService::installMarker, "");
    bench::writeRandomFile(folder / "share" / "resources.bin", payloadSize, 7);
    const auto tarball = work / "package.tar.gz";
    // With -C and "." the entries are relative to the install folder, so bin, share and the marker
    // sit at the archive's top level.
    testing::runProgram({"/usr/bin/tar", "-czf", tarball.string(), "-C", folder.string(), "."});
    std::filesystem::remove_all(folder);
    return tarball.string();
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    testing::TemporaryDirectory rigDir("tessary-bench-updatestall");
    // The benchmark's own home, so the staging folder is one of its own.
    const auto home = rigDir.path() / "home";
    // The home and XDG variables are set before the rig, the application and the model are
    // created, so whatever reads them at startup gets these folders.
    std::filesystem::create_directories(home / "cache");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    std::filesystem::create_directories(home / "runtime");
    // The XDG convention wants the runtime folder accessible to its owner alone, which is mode
    // 0700.
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    // Qt picks its platform plugin when QApplication is constructed, so this must come earlier. A
    // platform already chosen in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::optional<bench::UpdateBenchRig> rig(std::in_place, rigDir.path());
    const std::string baseURL = rig->baseURL;
    const std::filesystem::path www = rig->www;

    const std::string tarball = makePackage(rigDir.path());
    std::filesystem::rename(tarball, www / "package.tar.gz");
    crypto::Sha256 hash;
    {
        std::ifstream in(www / "package.tar.gz", std::ios::binary);
        std::string piece(1 << 20, '\0');
        // The last read usually comes up short and fails, yet gcount still holds the remaining
        // bytes. For 2.5 MiB there are two full reads, one failed read with half a MiB, then one
        // with zero that ends the loop.
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
            hash.update(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
    }
    const AppcastRelease release = testing::signedBy({.version = "99.0.0",
                                                      .build = 1,
                                                      .downloadUrl = baseURL + "/files/package.tar.gz",
                                                      .sha256 = crypto::hexEncoded(hash.finish())},
                                                     testing::updateSigningKey(), rigDir.path());
    Json feed = {{"version", release.version}, {"downloadUrl", release.downloadUrl}};
    // The digest and signature go only into the "linux" entry. They are copied from the signed
    // release, so the feed can be written only after the package is hashed and signed.
    feed["linux"] = {{"version", release.version}, {"build", *release.build}, {"downloadUrl", release.downloadUrl},
                     {"sha256", *release.sha256}, {"signature", *release.signature}};
    files::writeNewFile(www, "appcast.json", feed.dump(), 0644);

    QApplication app(argc, argv);
    testing::RecordingDesktop desktop;
    MailViewModel model(MailWorkspace::ofActiveDataFolder(), desktop.services());

    std::vector<double> stalls;
    for (int run = 0; run < runs; ++run) {
        // Clears what an earlier run left in the cache, so each run has to download and unpack the
        // package again.
        std::filesystem::remove_all(home / "cache" / "Tessary");
        AppUpdateService::Environment environment = AppUpdateService::Environment::forThisProcess();
        // Points the service at the rig's feed and at the public key for the test signing key used
        // above.
        environment.settings = {.feedURL = baseURL + "/files/appcast.json", .publicKey = testing::updatePublicKey()};
        AppUpdateService service(environment);
        // Declared after the service it is attached to, so it is destroyed first and never
        // outlives it.
        MainWindow window(model);
        window.resize(1260, 780);
        window.attachUpdateService(service);
        window.show();
        // Handles the events of showing the window before the clock starts, so they don't count as
        // a stall.
        QApplication::processEvents();
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer ticker;
        // Qt's default coarse timer may shift its ticks to save wakeups; the precise type aims at
        // millisecond accuracy.
        ticker.setTimerType(Qt::PreciseTimer);
        // The slot runs only when the GUI thread gets back to its event loop, so blocking work
        // shows up as a wide gap. Ticks at 10, 11 and 30 ms give a longest gap of 19 ms. The first
        // gap is measured from the clock's start.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        ticker.start(1);
        // The loop below ends when the update is ready or has failed. WaitForMoreEvents sleeps
        // until something arrives, and the 1 ms ticker keeps waking it, so both conditions are
        // checked again even while the service is quiet.
        service.checkForUpdates(false);
        while (!service.isReadyToRestart() && !service.lastUpdateError()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ticker.stop();
        // A failed run ends the whole benchmark with exit code 1, so no summary is printed from
        // incomplete work.
        if (service.lastUpdateError()) {
            std::fprintf(stderr, "the update failed: %s\n", qPrintable(*service.lastUpdateError()));
            return 1;
        }
        stalls.push_back(static_cast<double>(longest) / 1e6);
        std::printf("  run %d: longest GUI-thread stall %.2f ms over %.2f s\n", run + 1, stalls.back(),
                    static_cast<double>(clock.nsecsElapsed()) / 1e9);
        // Shows each run's line at once even when output goes to a pipe.
        std::fflush(stdout);
    }
    rig.reset();
    std::printf("longest GUI-thread stall during a check and a 64 MB download (ms): best %.2f  median %.2f  "
                "(goal <= 16)\n",
                *std::min_element(stalls.begin(), stalls.end()), median(stalls));
    return 0;
}
