// Typing into the reader's quick reply in the main window over a generated store of 20,000
// messages: every key press stores the message's draft in the view model. Measured from the key
// press until the event loop has nothing left to do; beside it the draft change alone and the same
// key press into a plain text field that stores nothing. Best, median and 99th percentile are printed.
#include "BenchReport.h"
#include "GeneratedViewModel.h"

#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/Reader/InlineQuickReplyBar.h"
#include "Views/Reader/ReaderPaneView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSettings>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using namespace tessary;

constexpr int storeSize = 20'000;
constexpr int keyPresses = 300;

using bench::finish;
using bench::reportPercentiles;
using bench::settle;

std::vector<double> typeInto(QWidget* editor) {
    std::vector<double> times;
    for (int i = 0; i < keyPresses; ++i) {
        const QString letter(QChar(u'a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, letter);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, letter);
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(editor, &press);
        QCoreApplication::sendEvent(editor, &release);
        settle();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return times;
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    QApplication app(argc, argv);
    const auto started = bench::startGeneratedViewModel("quickreply-bench-store", storeSize);
    if (!started || started->model.list().orderedListMessages().empty()) return 1;
    MailViewModel& model = started->model;

    MainWindow window(model);
    window.resize(1400, 900);
    window.show();
    const std::string selected = model.list().orderedListMessages().front()->id;
    if (!finish([&] { return model.list().selectMessage(selected, false); })) {
        std::printf("the selection did not finish\n");
        return 1;
    }
    ReaderPaneView* pane = nullptr;
    for (ReaderPaneView* candidate : window.findChildren<ReaderPaneView*>())
        pane = candidate;
    QElapsedTimer wait;
    wait.start();
    while ((!pane || !pane->context().analysis()) && wait.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!pane)
            for (ReaderPaneView* candidate : window.findChildren<ReaderPaneView*>())
                pane = candidate;
    }
    if (!pane || !pane->context().analysis()) {
        std::printf("the reader did not show the message\n");
        return 1;
    }
    settle();
    std::printf("store: %d messages, list: %zu rows\n", storeSize, model.list().orderedListMessages().size());

    auto* bar = pane->findChild<InlineQuickReplyBar*>();
    bar->field()->setFocus();
    reportPercentiles("quick reply: key press to idle (draft stored)", typeInto(bar->field()));

    // The view model's part alone: the same draft change without a key press or a repaint of the field.
    {
        std::vector<double> times;
        for (int i = 0; i < keyPresses; ++i) {
            TextByMessageId drafts = model.reader().quickReplyDrafts();
            drafts[selected] += QChar(u'a' + i % 26);
            QElapsedTimer timer;
            timer.start();
            MailViewModelProbe::setQuickReplyDrafts(model, std::move(drafts));
            settle();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        reportPercentiles("draft change alone: setQuickReplyDrafts to idle", times);
    }

    // For comparison: a text field of its own window that stores nothing in the view model.
    QPlainTextEdit scratch;
    scratch.show();
    scratch.setFocus();
    settle();
    reportPercentiles("plain text field: key press to idle", typeInto(&scratch));
    return 0;
}
