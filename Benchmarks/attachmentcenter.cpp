// Loading the attachment centre over a store of 600 cached attachments of 100 KB each, every one
// with bytes of its own: from the page's reload until the list shows the new catalogue and the
// event loop has nothing left to do. Beside it, the two store reads a load makes (the listed 300,
// hashed, and the header's total counted) and, for comparison, the total read as a second fetch,
// which hashes 300 more attachments. Best, median and 99th percentile are printed.
#include "BenchReport.h"
#include "EventLoopTasks.h"
#include "MailModelBuilders.h"
#include "MailViewModelProbe.h"
#include "RecordingDesktopServices.h"

#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "ViewModels/MailViewModel.h"
#include "Views/Workspace/AttachmentCenterView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace {

using namespace tessary;

// Fills a new store with messages that carry one attachment each, loads a model over it and shows
// the attachment page in a window. Timing starts after the page's first load has ended and its
// list and total have been checked, so an empty or partial page ends the program instead of giving
// fast figures. The same timing helper then runs the page's reload and the bare store reads, which
// lets the cost of the page be set against that of its queries.
constexpr int attachmentCount = 600;
// With 600 attachments, this comes to 60 MB of content in the store.
constexpr std::size_t attachmentSize = 100'000;
constexpr int runs = 30;

using bench::finish;
using bench::reportPercentiles;
using bench::settle;

// One message per attachment, newest last, each attachment's bytes its own.
void fill(MailStore& store) {
    const MailAccount account = testing::makeAccount(1);
    store.upsertAccount(account);
    const MailFolder inbox = testing::makeFolder(account, "INBOX", FolderRole::inbox);
    store.upsertFolders({inbox});
    // The fixed seed makes the contents the same on each start.
    std::mt19937 random(7);
    std::vector<MailMessage> batch;
    for (int n = 0; n < attachmentCount; ++n) {
        // Numbers start at 1 and the times lie 60 seconds apart, so the last message is 35,940
        // seconds newer than the first.
        MailMessage message = testing::makeMessage(inbox, static_cast<std::uint32_t>(n + 1), "Report " + std::to_string(n),
                                                   "<a" + std::to_string(n) + "@bench.example>", 1'700'000'000.0 + n * 60.0);
        Bytes data(attachmentSize);
        for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
        // Type and file extension follow the same remainder, so they agree: 0 is PNG, 1 is PDF and
        // 2 is ZIP, with 200 of each.
        const std::string kind = n % 3 == 0 ? "image/png" : n % 3 == 1 ? "application/pdf" : "application/zip";
        const std::string name = "file-" + std::to_string(n) + (n % 3 == 0 ? ".png" : n % 3 == 1 ? ".pdf" : ".zip");
        message.isBodyLoaded = true;
        message.hasAttachments = true;
        message.attachments = {MailAttachment{"att-" + std::to_string(n), "", name, kind,
                                              static_cast<std::int64_t>(attachmentSize), std::nullopt, false, data}};
        batch.push_back(std::move(message));
        // Writing in hundreds keeps about 10 MB of attachment bytes waiting in the batch at most.
        if (batch.size() == 100) {
            store.upsertMessages(batch);
            batch.clear();
        }
    }
    // Stores what is left of an incomplete batch. With 600 messages the batch is empty here; a
    // count such as 650 would leave 50.
    store.upsertMessages(batch);
    // Moves the write-ahead log into the database file, so the timed reads do not start with a
    // long log behind them.
    store.checkpointWAL();
}

// Calls the work 30 times and returns the milliseconds of each call in order. The work has to wait
// for its own results, since the clock stops as soon as it returns.
template <typename Work> std::vector<double> timed(Work work) {
    std::vector<double> times;
    for (int n = 0; n < runs; ++n) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return times;
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    QApplication app(argc, argv);
    bench::quietPreferences();
    const std::filesystem::path folder = bench::emptyFolderBesideProgram("attachmentcenter-bench-store");
    auto store = std::make_shared<MailStore>(folder / "tessary.sqlite");
    fill(*store);
    auto secrets = std::make_shared<InMemorySecretStore>();

    testing::RecordingDesktop desktop;
    MailViewModel model(MailWorkspace::over(store, secrets), desktop.services());
    if (!finish([&] { return model.reloadAll(); })) {
        std::printf("the first reload did not finish\n");
        return 1;
    }
    MailViewModelProbe::setHasBootstrapped(model, true);

    QWidget window;
    window.resize(1200, 800);
    auto* page = new AttachmentCenterView(model.workspace(), model.accountsArea(), model.preferences(), model.list(),
                                          model.presentation(), model.windows(), model.desktop(), {}, &window);
    // No layout manages the page, so its size is set by hand; the list's visible area, and with it
    // the painting measured later, depends on it.
    page->resize(window.size());
    window.show();
    QElapsedTimer wait;
    wait.start();
    // Ends once a load has finished and none is running. A timeout is not reported here but shows
    // in the check of the counts below.
    while ((page->finishedLoads() < 1 || page->isLoading()) && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settle();
    std::printf("store: %d cached attachments of %zu bytes; listed %zu, header total %d\n", attachmentCount,
                attachmentSize, page->items().size(), page->totalCachedInAccount());
    // Both figures must be 300 for the timings to go ahead.
    if (page->items().size() != 300 || page->totalCachedInAccount() != 300) {
        std::printf("the page did not list the catalogue\n");
        return 1;
    }

    reportPercentiles("attachment centre: reload to the shown list, idle", timed([&] {
                          // The count taken before the reload tells the new load from earlier
                          // ones; isLoading() alone could be false before the load has begun.
                          const int before = page->finishedLoads();
                          page->reload();
                          while (page->finishedLoads() == before || page->isLoading())
                              QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                          settle();
                          // repaint() draws at once instead of queueing a paint event, so drawing
                          // the rows falls inside the measured time.
                          page->list()->viewport()->repaint();
                      }));
    reportPercentiles("store: the listed 300, hashed", timed([&] {
                          store->fetchAllAttachments("", AttachmentCategory::all, std::nullopt, 300);
                      }));
    reportPercentiles("store: the header total, counted", timed([&] { store->totalAttachmentCount(std::nullopt); }));
    // Set this against the sum of the two rows before it: the difference is what counting the
    // total saves over fetching it.
    reportPercentiles("for comparison, list and total as two fetches", timed([&] {
                          store->fetchAllAttachments("", AttachmentCategory::all, std::nullopt, 300);
                          store->fetchAllAttachments("", AttachmentCategory::all, std::nullopt, 300);
                      }));

    // Deleting the page takes it out of the window's children, so the window does not delete it
    // again.
    delete page;
    std::filesystem::remove_all(folder);
    return 0;
}
