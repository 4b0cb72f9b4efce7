// The message list over a store of 100,000 messages: a sidebar click (the selection changes, the
// list reloads) to the first painted frame of the new list, beside the time the reload takes to
// return (it goes on to fill the reader with the first message, its thread and correspondence),
// and scrolling through 200 cards one frame at a time, counting frames that take longer than
// 16 ms. Best and median are printed.
#include "BenchReport.h"
#include "GeneratedViewModel.h"
#include "MailViewModelProbe.h"
#include "ViewAreas.h"

#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/MessageListModel.h"
#include "Views/MessageList/MessageCardList.h"
#include "Views/MessageList/MessageListBody.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using namespace tessary;

constexpr int clickRuns = 25;
constexpr int scrollStep = 24; // pixels per frame, a brisk wheel scroll
constexpr double frameBudgetMs = 16;

using bench::finish;

// Records when the list viewport first paints a frame in which the wanted message is listed.
class PaintWatch : public QObject {
public:
    PaintWatch(MessageCardList& list) : m_list(list) { list.viewport()->installEventFilter(this); }
    std::string wanted;
    bool painted = false;
    const QElapsedTimer* clock = nullptr; // started at the click
    double paintedAfterMs = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The paint itself runs right after this, inside the same processEvents call that the
        // benchmark's loop waits on.
        if (event->type() == QEvent::Paint && !painted && !wanted.empty() &&
            m_list.listModel().rowOfMessage(wanted) >= 0) {
            painted = true;
            if (clock) paintedAfterMs = double(clock->nsecsElapsed()) / 1e6;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MessageCardList& m_list;
};

void report(const char* label, std::vector<double> values, const char* unit) {
    std::sort(values.begin(), values.end());
    std::printf("%-44s best %8.2f %s   median %8.2f %s   (n=%zu)\n", label, values.front(), unit,
                values[values.size() / 2], unit, values.size());
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    QApplication app(argc, argv);
    std::printf("generating %d stored messages...\n", bench::storedMessages);
    const auto started = bench::startGeneratedViewModel("messagelist-bench-store");
    if (!started) return 1;
    MailViewModel& model = started->model;

    MessageListBody body(tessary::testing::listAreas(model));
    body.resize(380, 760);
    body.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        app.processEvents();

    // Sidebar clicks: alternately the inbox of the first and of the second account.
    PaintWatch watch(*body.list());
    std::vector<double> clicks;
    std::vector<double> reloads;
    // The first row each folder lists, known before the click (two warm-up runs find them).
    std::string firstRow[2];
    for (int run = 0; run < clickRuns + 2; ++run) {
        const int which = run % 2;
        const MailFolder& target = started->folders[std::size_t(which)][0];
        watch.painted = false;
        watch.wanted = firstRow[which];
        QElapsedTimer timer;
        timer.start();
        watch.clock = &timer;
        MailViewModelProbe::setSelection(model, SidebarSelection::folder(target.id));
        MailViewModelProbe::setIsSelectionMode(model, false);
        if (!finish([&] { return model.list().reloadMessages(); })) {
            std::printf("reload %d did not finish\n", run);
            return 1;
        }
        const double reloaded = double(timer.nsecsElapsed()) / 1e6;
        if (model.list().orderedListMessages().empty()) {
            std::printf("folder %s listed nothing\n", target.id.c_str());
            return 1;
        }
        if (run < 2) { // warm-up: learn the first row, let the list settle
            firstRow[which] = model.list().orderedListMessages().front()->id;
            QElapsedTimer rest;
            rest.start();
            while (rest.elapsed() < 200)
                app.processEvents();
            continue;
        }
        while (!watch.painted && timer.elapsed() < 10000)
            app.processEvents(QEventLoop::AllEvents, 1);
        if (!watch.painted) {
            std::printf("click %d painted no list\n", run);
            return 1;
        }
        clicks.push_back(watch.paintedAfterMs);
        reloads.push_back(reloaded);
    }

    // Scrolling: the unified inbox's 200 cards from the top to the bottom, frame by frame.
    MailViewModelProbe::setSelection(model, SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    finish([&] { return model.list().reloadMessages(); });
    body.refreshNow();
    app.processEvents();
    QScrollBar* bar = body.list()->verticalScrollBar();
    std::vector<double> frames;
    int slow = 0;
    const std::size_t cards = model.list().orderedListMessages().size();
    for (int pass = 0; pass < 3; ++pass) {
        bar->setValue(0);
        body.list()->viewport()->repaint();
        while (bar->value() < bar->maximum()) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(bar->value() + scrollStep);
            body.list()->viewport()->repaint();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (pass > 0) {
                frames.push_back(ms);
                slow += ms > frameBudgetMs ? 1 : 0;
            }
        }
    }
    std::printf("stored messages: %d, cards scrolled: %zu\n", bench::storedMessages, cards);
    report("sidebar click to the first painted list", clicks, "ms");
    report("  reloadMessages() returned (reader filled)", reloads, "ms");
    report("scroll frame (24 px)", frames, "ms");
    std::printf("%-44s %d of %zu (worst %.2f ms)\n", "frames over 16 ms", slow, frames.size(),
                *std::max_element(frames.begin(), frames.end()));
    std::filesystem::remove_all(started->folder);
    return 0;
}
