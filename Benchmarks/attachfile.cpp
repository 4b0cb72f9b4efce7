// Attaching a 200 MB file to a compose window through its Attach button, from the press until the
// chip stands in the window: the GUI thread's longest stall (a 1 ms timer on it measures the
// longest gap between its ticks; goal < 16 ms) and the process's peak resident memory over the
// file's size (goal < 2.5), each run with the peak reset first. Best and median of the runs.
#include "BenchReport.h"
#include "RecordingDesktopServices.h"

#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "ViewModels/MailViewModel.h"
#include "Views/Compose/ComposeSheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tessary;

// Writes one 200 MB file, then attaches it seven times to fresh compose windows that share one
// model and one recording desktop. For each window, attachOnce hands the path to the desktop,
// clicks the button and turns the event loop until the sheet's state holds the attachment and no
// file is still being read. The peak is reset and the tick timer started before the click, so
// building the window stays out of both figures. A negative stall marks a failed attempt, on which
// main stops with exit code 1.
constexpr std::size_t fileSize = 200u * 1000 * 1000;
constexpr int runs = 7;

// The process's peak resident set since the last reset, in bytes (VmHWM).
std::size_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the match cover the whole field name, so a longer name with the same
    // beginning is not taken.
    const std::string name = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::stoull(line.substr(name.size())) * 1024;
    // Zero also stands for a status file that could not be read.
    return 0;
}
std::size_t peakResidentBytes() { return statusBytes("VmHWM"); }

// Writing 5 makes the kernel lower VmHWM to the present resident size. The temporary stream closes
// at the end of the statement, so the reset is done before the next line runs.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void settle(int milliseconds = 50) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Run {
    // Stays negative unless the whole file arrived; main tests for that.
    double stallMs = -1;
    double memoryRatio = 0;
};

Run attachOnce(MailViewModel& model, testing::RecordingDesktop& desktop, const QString& path) {
    Run run;
    ComposeContext context;
    context.id = Uuid::random();
    context.title = QStringLiteral("新建邮件");
    context.initialTo = QStringLiteral("friend@example.com");
    context.initialSubject = QStringLiteral("A large file");
    // Held by pointer so that the window can be destroyed before the heap is trimmed at the end of
    // the run.
    auto host = std::make_unique<QWidget>();
    host->resize(800, 640);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    const ComposeAreas areas = composeAreasOf(model);
    auto* sheet = new ComposeSheet(areas, context, [](ComposeSheet::CloseGuard) {}, [] {}, host.get());
    layout->addWidget(sheet);
    host->show();
    QElapsedTimer exposed;
    exposed.start();
    // Waits up to ten seconds for the window to be on screen, so that its first showing does not
    // count as a stall of the attaching.
    while (!(host->windowHandle() && host->windowHandle()->isExposed()) && exposed.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    settle(300);
    auto* attach = sheet->findChild<QPushButton*>(QStringLiteral("composeAttach"));
    if (!attach) return run;

    ::malloc_trim(0);
    // Comes after the trim, so heap freed by earlier runs does not raise the new starting point.
    resetPeakResident();
    const std::size_t before = peakResidentBytes();
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    // Ticks are delivered by the GUI thread's own event loop, so a handler that holds the thread
    // for 20 ms shows up as a gap of at least 20 ms between two ticks.
    QTimer ticker;
    // Qt's default coarse timers may shift their ticks; the precise type aims at millisecond
    // accuracy.
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    // Must be set before the click, which may ask for the file at once.
    desktop.filesToOpen = {path};
    clock.start();
    ticker.start(1);
    QCoreApplication::processEvents();
    // click() runs the connected slots before it returns, so work done in them delays the next
    // tick and is measured too.
    attach->click();
    QElapsedTimer limit;
    limit.start();
    // Both conditions are needed, since an attachment may be listed while its bytes are still
    // being read. The wait sleeps between events, and the 1 ms ticker wakes it often enough for
    // the 60 s limit to be checked.
    while ((sheet->state().attachments().empty() || sheet->state().filesBeingRead() > 0) && limit.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    settle(200); // the chip and the bar drawn
    ticker.stop();
    // A run counts only with exactly one attachment of the full length.
    const bool attached = sheet->state().attachments().size() == 1 &&
                          sheet->state().attachments().front().data.size() == fileSize;
    // The ratio takes the whole process, not just its growth: a peak of 450 MB gives 2.25. It is
    // read before the window is torn down.
    run.memoryRatio = double(peakResidentBytes()) / double(fileSize);
    std::printf("  peak resident %.1f MB (%.1f MB before the press, %.1f MB once attached)\n",
                double(peakResidentBytes()) / 1e6, double(before) / 1e6, double(statusBytes("VmRSS")) / 1e6);
    host.reset();
    settle();
    ::malloc_trim(0);
    if (attached) run.stallMs = double(longest) / 1e6;
    return run;
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    QApplication app(argc, argv);
    QSettings().clear();
    const std::filesystem::path folder =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "attachfile-bench";
    // A failed run returns without removing its folder, so leftovers are cleared here.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "large.bin";
    {
        std::ofstream out(file, std::ios::binary);
        std::string block(1 << 20, '\0');
        // A fixed, nonzero seed gives the same bytes on each start; from zero, these shifts and
        // XORs would produce nothing but zeros.
        std::uint32_t state = 2463534242u;
        for (char& c : block) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            c = char(state);
        }
        // The 1 MiB block is repeated 191 times, and the last write is cut to the 770,560 bytes
        // still missing.
        for (std::size_t written = 0; written < fileSize; written += block.size())
            out.write(block.data(), std::streamsize(std::min(block.size(), fileSize - written)));
    }
    auto store = std::make_shared<MailStore>(folder / "mail.sqlite");
    testing::RecordingDesktop desktop;
    MailViewModel model(MailWorkspace::over(store, std::make_shared<InMemorySecretStore>()), desktop.services());

    std::vector<double> stalls;
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        const Run run = attachOnce(model, desktop, QString::fromStdString(file.string()));
        if (run.stallMs < 0) {
            std::printf("the file was not attached\n");
            return 1;
        }
        std::printf("  run %d: longest GUI-thread stall %.2f ms, peak memory %.2f × the file\n", i + 1, run.stallMs,
                    run.memoryRatio);
        std::fflush(stdout);
        stalls.push_back(run.stallMs);
        ratios.push_back(run.memoryRatio);
    }
    const auto stall = bench::bestAndMedian(stalls);
    const auto memory = bench::bestAndMedian(ratios);
    std::printf("attach a 200 MB file: longest GUI-thread stall best %.2f ms  median %.2f ms  (goal < 16); "
                "peak memory best %.2f×  median %.2f× the file  (goal < 2.5)  (n=%zu)\n",
                stall.best, stall.median, memory.best, memory.median, stall.runs);
    std::filesystem::remove_all(folder);
    return 0;
}
