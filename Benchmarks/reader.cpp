// The reader pane over a started view model and a stored workspace: from selectMessage to the web
// view's first screenful and to its finished load for a 50 KB and a 2 MB HTML body (the engine
// started first), beside the mail web view alone and the bare engine handed the same page,
// stepping to the next message through 50 stored messages, and typing into the private-note
// editor. Best, median and 99th percentile of each are printed, and the reader's whole body as a
// multiple of the bare engine's.
#include "BenchReport.h"
#include "ReaderAreasOf.h"
#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "Storage/MailStore.h"
#include "Storage/StorageLocationManager.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/DesignSystem/HTMLMailWebView.h"
#include "Views/DesignSystem/MailWebView.h"
#include "Views/Reader/MessageHeaderView.h"
#include "Views/Reader/ReaderAnalysis.h"
#include "Views/Reader/ReaderBodyArea.h"
#include "Views/Reader/ReaderPaneView.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QWindow>
#include <QTextEdit>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using namespace tessary;

// Spins the event loop until `done` holds (at most `timeoutMs`); false on time-out.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    // The condition is tested before any event is processed, so one that already holds returns
    // true at once.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // The call returns as soon as no event is pending and stops taking new ones after 5 ms.
        // The loop therefore polls instead of sleeping, which keeps the delay between an event and
        // the next test of the condition small.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The size is counted in UTF-16 units, and whole sections are appended until it is reached, so the
// page ends up slightly longer than asked. Stored as UTF-8 it grows further, as each Chinese or
// Japanese character takes three bytes. The seed goes into every heading: seed 1 starts with
// "Update 1.0".
QString newsletterOfSize(qsizetype bytes, int seed) {
    QString html = QStringLiteral("<html><head><style>.card{border:1px solid #e5e5ea}</style></head>"
                                  "<body><table width=\"100%\" bgcolor=\"#f5f5f7\" cellpadding=\"12\">");
    for (int section = 0; html.size() < bytes; ++section)
        html += QStringLiteral("<tr><td class=\"card\"><h2>Update %1.%2</h2><p>Our team shipped <b>several</b> "
                               "improvements, with <a href=\"https://example.com/n/%2\">notes</a>. "
                               "这是一段中文文本。日本語のテキスト。</p><ul><li>Faster sync</li><li>Search</li></ul>"
                               "</td></tr>\n")
                    .arg(seed)
                    .arg(section);
    html += QStringLiteral("</table></body></html>");
    return html;
}

// The uid alone decides id, subject and date. One uid more means one second later, so among the
// seeded messages a higher uid is a newer message; the order of the stepping measurement further
// down rests on this.
MailMessage storedMessage(const MailFolder& folder, std::uint32_t uid, const QString& html) {
    MailMessage message;
    message.accountId = folder.accountId;
    message.folderId = folder.id;
    message.folderRole = folder.role;
    message.uid = uid;
    message.id = MailMessage::identifier(folder.id, uid);
    message.subject = "Digest " + std::to_string(uid);
    message.from = EmailAddress{.name = "News", .address = "news@example.com"};
    message.to = {EmailAddress{.name = "Reader", .address = "reader@example.com"}};
    message.date = Date::fromSecondsSince1970(1'700'000'000 + uid);
    message.snippet = "Digest";
    message.htmlBody = html.toStdString();
    message.isBodyLoaded = true;
    message.isRead = true;
    return message;
}

// Serves the one page the bare engine is measured on, at any address of the page scheme.
class BarePageHandler : public QWebEngineUrlSchemeHandler {
public:
    // The whole page as UTF-8. It has to be set before a load starts, since each request is
    // answered with its value at that moment.
    QByteArray page;

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        // The engine reads the reply after this method has returned, so the buffer must live on.
        // As a child of the job it is deleted together with it.
        auto* buffer = new QBuffer(job);
        // QBuffer ignores setData while it is open, so the data goes in first.
        buffer->setData(page);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html"), buffer);
    }
};

// All three are in milliseconds and stay zero when there was nothing to measure.
struct Figures {
    double best = 0, median = 0, p99 = 0;
};

// Takes its own copy because it sorts, and the callers keep their values in the order measured.
Figures figures(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {};
    // With 200 values the median is index 100 and the 99th percentile index 198. With few runs the
    // percentile is simply the worst one: 5 values give indexes 2 and 4. An even count takes the
    // upper of the two middle values.
    return {values.front(), values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 99 / 100)]};
}

void print(const char* what, const std::vector<double>& values) {
    const Figures f = figures(values);
    std::printf("%-58s best %8.2f ms   median %8.2f ms   p99 %8.2f ms   (%zu runs)\n", what, f.best, f.median, f.p99,
                values.size());
}

// Runs a coroutine from plain code. A QCoro task starts when it is called, so the wrapper is
// already under way when the spinning begins; the event loop then carries it to its end, where it
// sets the flag. The wait has the 30 second limit of spinUntil.
void run(QCoro::Task<> task) {
    bool done = false;
    auto wrapper = [&](QCoro::Task<> inner) -> QCoro::Task<> {
        co_await inner;
        done = true;
    };
    wrapper(std::move(task));
    spinUntil([&] { return done; });
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    // Declared ahead of the application, the view model and the window, so it is destroyed after
    // them and the folder is removed when they no longer use it.
    QTemporaryDir data;
    qputenv("TESSARY_STORAGE_DIR", data.path().toUtf8());
    // On Linux QSettings finds its files through this variable. Set before the first QSettings is
    // made, it sends the two values written below into the temporary folder and leaves the user's
    // own settings alone.
    qputenv("XDG_CONFIG_HOME", (data.path() + QStringLiteral("/config")).toUtf8());
    // Mail pages composed in software, as the program's mail web view composes them.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    // Qt accepts this choice only before the first Qt Quick window exists, and the web engine's
    // widget draws through Qt Quick.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QSettings().setValue(QStringLiteral("tessary.autoSyncInterval"), 0);
    QSettings().setValue(QStringLiteral("tessary.enableIMAPIdlePush"), false);

    MailAccount account;
    account.id = Uuid::random();
    account.displayName = "Bench";
    account.emailAddress = "reader@example.com";
    account.username = account.emailAddress;
    account.imapHost = "imap.example.com";
    account.smtpHost = "smtp.example.com";
    account.isDemo = true;
    MailFolder inbox{.accountId = account.id, .imapName = "INBOX", .displayName = "INBOX", .delimiter = "/",
                     .role = FolderRole::inbox, .uidValidity = 1};
    // Message ids are derived from this folder's id both when seeding and when selecting, so the
    // normalized folder replaces the first one before either happens.
    inbox = inbox.normalized();
    const QString small = newsletterOfSize(50 * 1024, 0);
    const QString large = newsletterOfSize(2 * 1024 * 1024, 1);
    {
        // The store has a block of its own, so it is closed before the view model opens the same
        // data folder.
        MailStore seed(StorageLocationManager::activeDatabaseURL());
        seed.upsertAccount(account);
        seed.upsertFolders({inbox});
        std::vector<MailMessage> messages;
        // Three uid ranges serve three purposes: 1 to 60 with 5 KB bodies for starting the engine
        // and for stepping, 101 to 111 with the 50 KB body, and 201 to 206 with the 2 MB body. The
        // last two hold one message more than is timed, as the first load of each size is dropped.
        for (std::uint32_t uid = 1; uid <= 60; ++uid)
            messages.push_back(storedMessage(inbox, uid, newsletterOfSize(5 * 1024, int(uid))));
        for (std::uint32_t uid = 101; uid <= 111; ++uid)
            messages.push_back(storedMessage(inbox, uid, small));
        for (std::uint32_t uid = 201; uid <= 206; ++uid)
            messages.push_back(storedMessage(inbox, uid, large));
        seed.upsertMessages(messages);
    }

    // The reader's content analysis alone (tracker scan, unsubscribe link, quote split, rule).
    for (const auto& [label, html] : {std::pair{"content analysis, 50 KB HTML", &small}, std::pair{"content analysis, 2 MB HTML", &large}}) {
        const MailMessage sample = storedMessage(inbox, 999, *html);
        std::vector<double> times;
        // No warm-up run is dropped here, so the first call's extra cost is part of the figures,
        // and with five runs the 99th percentile is the slowest of them.
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            analyzeMessageContent(sample, true, false);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        print(label, times);
    }

    // The page assembly a large body waits for on the pool before its opening can go in.
    for (const auto& [label, html] : {std::pair{"page assembly, 50 KB HTML", &small}, std::pair{"page assembly, 2 MB HTML", &large}}) {
        HTMLMailWebView::Inputs inputs;
        inputs.htmlContent = *html;
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            const HTMLMailWebView::PageParts parts = HTMLMailWebView::buildPageParts(inputs);
            // The clock is read before the check below, which ends the benchmark with an error if
            // the assembly produced no body.
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (parts.body.isEmpty())
                return 1;
        }
        print(label, times);
    }

    // The whole body in the web view alone, the bare engine and the reader, for 50 KB and 2 MB.
    std::vector<double> viewWhole[2], bareWhole[2], readerWhole[2];

    // The web view alone, for the same bodies: the floor under the reader's figures.
    {
        HTMLMailWebView view;
        view.resize(1000, 800);
        view.show();
        // Counts on across both sizes so that no message key repeats: floor-1 to floor-6 for the
        // small body, floor-7 to floor-12 for the large one.
        int run = 0;
        for (const auto& [label, html] : {std::pair{"web view alone, 50 KB HTML", &small}, std::pair{"web view alone, 2 MB HTML", &large}}) {
            std::vector<double> openings, times;
            for (int i = 0; i < 6; ++i) {
                bool finished = false;
                double opening = -1;
                QElapsedTimer timer;
                // Both signals are connected before the load starts, so neither can be missed.
                // Only the first openingShown sets the time; later ones find it already set.
                const auto shown = QObject::connect(&view, &HTMLMailWebView::openingShown, [&] {
                    if (opening < 0)
                        opening = double(timer.nsecsElapsed()) / 1e6;
                });
                const auto connection = QObject::connect(&view, &HTMLMailWebView::loadFinished, [&](bool) { finished = true; });
                timer.start();
                view.setMessageKey(QStringLiteral("floor-%1").arg(++run));
                view.setHtmlContent(*html);
                spinUntil([&] { return finished; });
                // The handlers refer to locals of this iteration while the view outlives it, so
                // they must be disconnected before the iteration ends.
                QObject::disconnect(connection);
                QObject::disconnect(shown);
                // The first run of each size warms up the view and is left out, which leaves five.
                if (i > 0) {
                    openings.push_back(opening);
                    times.push_back(double(timer.nsecsElapsed()) / 1e6);
                }
            }
            print((QString::fromLatin1(label) + QStringLiteral(", first screenful")).toLatin1().constData(), openings);
            print((QString::fromLatin1(label) + QStringLiteral(", whole body")).toLatin1().constData(), times);
            // Comparing the pointer tells the size: slot 0 holds the 50 KB times, slot 1 the 2 MB
            // times. The bare engine and the reader fill their arrays the same way, so equal slots
            // can be divided by each other.
            viewWhole[html == &small ? 0 : 1] = times;
        }
    }

    // The bare engine on the same page: a plain view on a profile of its own, handed the whole page
    // as the mail web view would assemble it, from load() until the page answers that it is laid
    // out and ready to paint (the question the mail web view's whole body ends with).
    {
        // The order of these declarations matters on destruction, which runs backwards: the view
        // goes first and takes its page along, then the profile the page was built on, then the
        // handler. A web engine page must not outlive its profile.
        BarePageHandler handler;
        QWebEngineProfile profile;
        profile.installUrlSchemeHandler("tessary-mail", &handler);
        QWebEngineView view;
        view.setPage(new QWebEnginePage(&profile, &view));
        view.resize(1000, 800);
        view.show();
        int run = 0;
        for (const auto& [label, html] : {std::pair{"bare engine, 50 KB page", &small}, std::pair{"bare engine, 2 MB page", &large}}) {
            HTMLMailWebView::Inputs inputs;
            inputs.htmlContent = *html;
            // Assembled before the clock starts, so the bare engine's figure contains no page
            // building.
            handler.page = HTMLMailWebView::buildPage(inputs).html.toUtf8();
            std::vector<double> times;
            for (int i = 0; i < 6; ++i) {
                bool answered = false;
                QElapsedTimer timer;
                const auto connection = QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) {
                    // Reading offsetHeight forces the layout, and elementFromPoint needs the
                    // finished geometry. The value of the expression is ignored; the arrival of
                    // the answer in the callback ends the wait.
                    view.page()->runJavaScript(QStringLiteral("document.body.offsetHeight >= 0 && "
                                                              "document.elementFromPoint(0, 0) !== undefined"),
                                               QWebEngineScript::ApplicationWorld,
                                               [&](const QVariant&) { answered = true; });
                });
                timer.start();
                // The changing number gives every load an address of its own, from bare=1 to
                // bare=12, so no run loads the address of an earlier one again.
                view.load(QUrl(QStringLiteral("tessary-mail://message.invalid/?bare=%1").arg(++run)));
                spinUntil([&] { return answered; });
                QObject::disconnect(connection);
                if (i > 0)
                    times.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            print((QString::fromLatin1(label) + QStringLiteral(", whole body")).toLatin1().constData(), times);
            bareWhole[html == &small ? 0 : 1] = times;
        }
    }

    // Created after the seeding block, so the messages are already in the store when the bootstrap
    // runs.
    MailViewModel model(MailWorkspace::ofActiveDataFolder());
    run(model.bootstrap());
    // A finished bootstrap is not enough for what follows: selecting and stepping need rows, so
    // this also waits until the list holds messages.
    if (!spinUntil([&] { return model.accountsArea().hasBootstrapped() && !model.list().messages().empty(); })) {
        std::printf("the view model did not start\n");
        return 1;
    }
    QWidget window;
    window.resize(1100, 820);
    // The window owns the pane. It is declared after the view model and so destroyed before it,
    // which keeps the areas the pane works on alive for as long as the pane.
    auto* pane = new ReaderPaneView(readerAreasOf(model), &window);
    pane->resize(window.size());
    window.show();
    // The native window handle is tested for null before it is asked. Waiting for the exposure
    // keeps the window's own appearance out of the first measurement.
    spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });

    // Selects a message and waits for the web view to finish its page; `opening` gets the time to
    // its first screenful.
    const auto openAndTime = [&](std::uint32_t uid, double* opening = nullptr) -> double {
        const std::string id = MailMessage::identifier(inbox.id, uid);
        // The pane may not have a web view yet, as before its first message. The pointer is then
        // null and the wait below picks the view up once it appears.
        MailWebView* view = pane->body()->webView();
        bool finished = false;
        double openingAt = -1;
        QElapsedTimer timer;
        QMetaObject::Connection connection, shown;
        // Both connections go into variables outside this lambda, so they can be undone at the end
        // whether the view was there from the start or appeared during the wait.
        const auto watch = [&](MailWebView* target) {
            connection = QObject::connect(target, &MailWebView::loadFinished, [&](bool) { finished = true; });
            shown = QObject::connect(target, &MailWebView::openingShown, [&] {
                if (openingAt < 0)
                    openingAt = double(timer.nsecsElapsed()) / 1e6;
            });
        };
        // An existing view is watched before the selection is made, so a signal sent early in the
        // load still counts.
        if (view)
            watch(view);
        timer.start();
        model.list().selectMessage(id, false);
        const bool ok = spinUntil([&] {
            // Tested on every turn until a view turns up, then it is watched once; after that the
            // pointer is set and this branch is skipped.
            if (!view && pane->body()->webView()) {
                view = pane->body()->webView();
                watch(view);
            }
            return finished;
        });
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        // The connections refer to locals of this call and must not survive it. If no view
        // appeared they are still empty, and disconnecting an empty connection does nothing.
        QObject::disconnect(connection);
        QObject::disconnect(shown);
        if (opening)
            *opening = openingAt;
        // A negative result means the load timed out; the caller ends the benchmark on it.
        return ok ? elapsed : -1;
    };

    openAndTime(1); // starts the web engine
    for (const auto& [label, first, count] : {std::tuple{"selectMessage, 50 KB HTML", 101u, 11u},
                                              std::tuple{"selectMessage, 2 MB HTML", 201u, 6u}}) {
        std::vector<double> openings, times;
        // Each load selects a different message although the bodies of one size are identical, so
        // every selection is a real change.
        for (std::uint32_t uid = first; uid < first + count; ++uid) {
            double opening = -1;
            const double t = openAndTime(uid, &opening);
            if (t < 0) {
                std::printf("%s: a load did not finish\n", label);
                return 1;
            }
            // Dropping the first message of each size leaves 10 runs for 50 KB and 5 for 2 MB.
            if (uid != first) {
                openings.push_back(opening);
                times.push_back(t);
            }
        }
        print((QString::fromLatin1(label) + QStringLiteral(", first screenful")).toLatin1().constData(), openings);
        print((QString::fromLatin1(label) + QStringLiteral(", whole body")).toLatin1().constData(), times);
        readerWhole[first == 101u ? 0 : 1] = times;
    }
    for (const auto& [label, index] : {std::pair{"50 KB", 0}, std::pair{"2 MB", 1}}) {
        // The ratios divide equal figures of the same body: a reader median of 120 ms against 80
        // ms for the bare engine prints 1.50x. Below 1 the reader would be the faster one.
        const Figures reader = figures(readerWhole[index]), bare = figures(bareWhole[index]);
        const Figures view = figures(viewWhole[index]);
        std::printf("selectMessage, %s HTML, whole body / bare engine on its page: best %.2fx   median %.2fx\n", label,
                    reader.best / bare.best, reader.median / bare.median);
        std::printf("selectMessage, %s HTML, whole body / web view alone:          best %.2fx   median %.2fx\n", label,
                    reader.best / view.best, reader.median / view.median);
    }

    // j/k: the next message of the list until the reader shows it and its page has loaded.
    // From the newest of the small messages on (the large ones are listed first).
    run(model.list().selectMessage(MailMessage::identifier(inbox.id, 60), false));
    spinUntil([&] { return pane->context().analysis() != nullptr; });
    std::vector<double> steps;
    // Going from uid 60 towards older messages, fifty steps end at uid 10, so they stay within the
    // 5 KB messages.
    for (int step = 0; step < 50; ++step) {
        // The list is read anew for every step and the current row is looked up by id, all before
        // the clock starts.
        const std::vector<MessageRow> ordered = model.list().orderedListMessages();
        const auto current = std::find_if(ordered.begin(), ordered.end(),
                                          [&](const MailMessage& m) { return m.id == *model.reader().selectedMessageId(); });
        // Without a current row or a row after it there is nothing to step to. The loop then ends
        // early, and the run count in the printed line shows how many steps were taken.
        if (current == ordered.end() || current + 1 == ordered.end())
            break;
        // The id is copied to recognise the message when it arrives in the reader.
        const std::string next = (*(current + 1))->id;
        MailWebView* view = pane->body()->webView();
        bool finished = false;
        const auto connection =
            QObject::connect(view, &MailWebView::loadFinished, [&](bool) { finished = true; });
        QElapsedTimer timer;
        timer.start();
        model.list().selectAdjacentMessage(1);
        // Both halves are needed: the analysis shows that the pane has moved to the expected
        // message, and the signal that a page has finished loading since the step began.
        spinUntil([&] {
            const ReaderAnalysis* a = pane->context().analysis();
            return a && a->message.id == next && finished;
        });
        steps.push_back(double(timer.nsecsElapsed()) / 1e6);
        QObject::disconnect(connection);
    }
    print("next message (j) to its finished page", steps);

    // Typing into the note editor: one key press to the refreshed reader.
    pane->context().updateState([](ReaderViewState& s) { s.showingNoteEditor = true; });
    // The editor does not exist until the pane has acted on the changed state, so its pointer is
    // fetched after this wait.
    spinUntil([&] { return pane->header()->noteEditor() != nullptr; });
    QTextEdit* editor = pane->header()->noteEditor();
    editor->setFocus();
    std::vector<double> keys;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        // The letters run from a to z and start again at the 27th press; key code and text are
        // derived from the same index, so they agree.
        const QString letter(QChar(u'a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, letter);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, letter);
        // sendEvent delivers straight to the editor and returns when it has handled the key. Work
        // the editor's handlers post for later is picked up by the processEvents call after it,
        // which is why the clock is read behind that call.
        QCoreApplication::sendEvent(editor, &press);
        QCoreApplication::sendEvent(editor, &release);
        QCoreApplication::processEvents();
        keys.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    print("note editor key press to refreshed reader", keys);
    return 0;
}
