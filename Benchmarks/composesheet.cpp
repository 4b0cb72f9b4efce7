// Opening a reply to a 500 KB HTML message in a compose window until its body takes a key press:
// from building the window to the typed letter standing in the body, with the web engine already
// started by an earlier window. Best and median are printed.
#include "BenchReport.h"
#include "EventLoopTasks.h"
#include "MailViewModelProbe.h"
#include "RecordingDesktopServices.h"

#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "ViewModels/MailViewModel.h"
#include "Views/Compose/ComposeSheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSettings>
#include <QWindow>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace tessary;

// Builds one large quoted reply, then opens it in a new window again and again, typing a letter
// into each and waiting for that letter to appear in the sheet's body text. One opening runs
// before the counted twelve and its time is dropped. A window that is not exposed, has no visible
// editor or never shows the letter yields a negative time, which ends the program with exit code
// 1, so a failure never enters the figures.
constexpr int openings = 12;
constexpr int quotedBytes = 500 * 1024;

// Adds numbered table rows until the text reaches 512,000 characters, so the result runs over by
// part of a row and the closing tags. The text is plain ASCII, so characters and UTF-8 bytes
// agree. Both %1 marks of a row take the same number: row 7 links to a path ending in 7.
QString quotedHTML() {
    QString html = QStringLiteral("<blockquote><table>");
    for (int row = 0; html.size() < quotedBytes; ++row)
        html += QStringLiteral("<tr><td><b>Row %1</b></td><td style=\"color:#345\">Quoted words of the earlier message, "
                               "with <a href=\"https://example.com/%1\">a link</a> and some more text.</td></tr>")
                    .arg(row);
    return html + QStringLiteral("</table></blockquote>");
}

// The editor the sheet shows for its body: the widget that holds the keyboard focus after a click.
QWidget* bodyEditor(ComposeSheet& sheet) {
    // Searches all levels below the sheet and accepts either of two kinds of editor. Hidden
    // matches are passed over, since they could not take the typing.
    for (QWidget* candidate : sheet.findChildren<QWidget*>())
        if (candidate->objectName() == QStringLiteral("composeBody") || candidate->inherits("tessary::RichTextComposeEditor"))
            if (candidate->isVisible()) return candidate;
    return nullptr;
}

void settle() {
    // Handling one event may post others, which a later pass picks up. The fixed number of passes
    // keeps a steady stream of events from holding the loop for ever.
    for (int pass = 0; pass < 8; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Milliseconds from building the window until a key press shows in the body; negative on failure.
double openOnce(MailViewModel& model, const ComposeContext& context) {
    // Started before the host exists, so building the widgets is part of the result.
    QElapsedTimer timer;
    timer.start();
    // Lives on the stack and owns the sheet as a child, so each return path destroys both.
    QWidget host;
    host.resize(880, 720);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    const ComposeAreas areas = composeAreasOf(model);
    auto* sheet = new ComposeSheet(areas, context, [](ComposeSheet::CloseGuard) {}, [] {}, &host);
    layout->addWidget(sheet);
    host.show();
    QElapsedTimer exposed;
    exposed.start();
    while (!(host.windowHandle() && host.windowHandle()->isExposed()) && exposed.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // The wait above can also end by its time limit, so the exposure is tested again.
    if (!host.windowHandle() || !host.windowHandle()->isExposed()) return -1;
    QWidget* editor = bodyEditor(*sheet);
    if (!editor) return -1;
    editor->setFocus();
    // The focus may land on another widget than the one asked, such as a focus proxy inside the
    // editor. The key goes to whichever widget holds it, or to the editor if none does.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : editor;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    QCoreApplication::sendEvent(target, &press);
    QElapsedTimer limit;
    limit.start();
    // The letter z occurs neither in the quoted HTML nor in its plain-text fallback, so finding it
    // means the key press arrived. The loop keeps events moving because the change may reach the
    // state later than the key event returns.
    while (!sheet->state().bodyText().contains(QLatin1Char('z')) && limit.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Taken before the window is hidden and the events are drained, which keeps the closing out of
    // the time.
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    // Checked once more, because the loop may have run into its ten-second limit.
    const bool typed = sheet->state().bodyText().contains(QLatin1Char('z'));
    host.hide();
    settle();
    return typed ? elapsed : -1;
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    QApplication app(argc, argv);
    QSettings().clear();
    const std::filesystem::path folder =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "composesheet-bench-store";
    // The early returns below leave the folder behind, so a start clears it first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto store = std::make_shared<MailStore>(folder / "mail.sqlite");
    testing::RecordingDesktop desktop;
    MailViewModel model(MailWorkspace::over(store, std::make_shared<InMemorySecretStore>()),
                        desktop.services());

    ComposeContext context;
    context.title = QStringLiteral("回复邮件");
    context.initialTo = QStringLiteral("friend@example.com");
    context.initialSubject = QStringLiteral("Re: The long one");
    // Built once, outside the timed openings.
    context.quotedBlockHTML = quotedHTML();
    context.quotedPlainTextFallback = QStringLiteral("> earlier");

    // The first window starts the web engine; it is not counted.
    context.id = Uuid::random();
    if (openOnce(model, context) < 0) {
        std::printf("the first window took no key press\n");
        return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < openings; ++i) {
        // Gives each window an id of its own, so that no two openings share one.
        context.id = Uuid::random();
        const double ms = openOnce(model, context);
        if (ms < 0) {
            std::printf("a window took no key press\n");
            return 1;
        }
        times.push_back(ms);
    }
    const auto figures = bench::bestAndMedian(times);
    std::printf("open a reply quoting %d KB of HTML until a key press shows: best %.1f ms   median %.1f ms   (n=%zu)\n",
                quotedBytes / 1024, figures.best, figures.median, figures.runs);
    std::filesystem::remove_all(folder);
    return 0;
}
