// Running a view-model operation to its end from a benchmark's main function: the event loop turns
// until the coroutine has finished, for at most a minute.
#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tessary::bench {

// Whether the operation ended in time.
template <typename Start> bool finish(Start start) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await start();
        done = true;
    };
    run();
    QElapsedTimer limit;
    limit.start();
    while (!done && limit.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done;
}

// Preferences of a run of its own: nothing left from an earlier one, no automatic sync and no IDLE
// watcher that would reach a server while the figures are taken.
inline void quietPreferences() {
    QSettings().clear();
    QSettings().setValue(QStringLiteral("tessary.autoSyncInterval"), 0);
    QSettings().setValue(QStringLiteral("tessary.enableIMAPIdlePush"), false);
}

// An empty folder of that name beside the program (a store of a benchmark's own).
inline std::filesystem::path emptyFolderBesideProgram(const std::string& name) {
    const auto folder = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Runs the loop until a pass finds nothing posted and no zero timer due (view refreshes are both).
inline void settle(int passes = 8) {
    for (int pass = 0; pass < passes; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// One line of best, median and 99th percentile of `values` in milliseconds.
inline void reportPercentiles(const char* label, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%-58s best %7.2f ms   median %7.2f ms   p99 %7.2f ms   (n=%zu)\n", label, values.front(),
                values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 99 / 100)],
                values.size());
    std::fflush(stdout);
}

} // namespace tessary::bench
