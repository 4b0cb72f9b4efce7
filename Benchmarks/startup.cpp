// Start-up of the program with a 100,000-message store: the time from starting the process to its
// main window's first paint and to the first paint of the panes (after the view model has booted),
// beside a bare Qt program that shows one empty window of the same size, started the same way in
// the same run; then the resident memory of the program and of the processes it started (the web
// engine's), printed apart. Each side runs in a fresh process, alternating, seven times; the files
// are in the page cache (a warm start, as after the first launch of a session).
#include "BenchReport.h"
#include "GeneratedStore.h"
#include "Shell/TessaryProgram.h"
#include "Views/MainWindow/MainWindow.h"
#include "startup/PaintProbe.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tessary;

constexpr int runs = 7;

using bench::nowNs;
using bench::startVariable;

void installProgramProbe() {
    qApp->installEventFilter(new bench::PaintProbe([](QMainWindow* window) {
        auto* program = qobject_cast<MainWindow*>(window);
        return program && program->contentState() == MainWindow::ContentState::panes;
    }));
}

struct Figures {
    std::vector<double> firstPaint, panesPaint, rss, childRSS;
};

bool runChild(const QString& program, const QString& mode, const QProcessEnvironment& environment, Figures& into) {
    QProcess child;
    QProcessEnvironment env = environment;
    env.insert(QString::fromLatin1(startVariable), QString::number(nowNs(), 'f', 0));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(program, mode.isEmpty() ? QStringList() : QStringList{mode});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() >= 2 && words[0] == "first-paint") into.firstPaint.push_back(words[1].toDouble());
        if (words.size() >= 2 && words[0] == "panes-paint") into.panesPaint.push_back(words[1].toDouble());
        if (words.size() >= 3 && words[0] == "rss") {
            into.rss.push_back(words[1].toDouble() / 1024);
            into.childRSS.push_back(words[2].toDouble() / 1024);
        }
    }
    return true;
}

double best(std::vector<double> values) { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
        if (argc > 1 && QByteArray(argv[1]) == "--child-program") {
        // Installed as the application object comes up, before the program builds its window.
        qAddPreRoutine(installProgramProbe);
        return runTessaryProgram(argc, argv);
    }

    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    const QString data = QDir(root.path()).filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    {
        const auto ws = bench::generateWorkspace(data.toStdString());
        std::printf("generated store: %d messages over %d accounts\n", ws.store->totalMessageCount(), bench::accountCount);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESSARY_STORAGE_DIR"), data);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = QDir(root.path()).filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QString::fromLatin1(name), folder);
    }

    // The bare side is a program of its own that links Qt's widgets only.
    const QString bareWindow = QCoreApplication::applicationDirPath() + QStringLiteral("/startup-bare-window");
    Figures bare, program;
    for (int run = 0; run < runs; ++run) {
        if (!runChild(bareWindow, QString(), environment, bare) ||
            !runChild(QCoreApplication::applicationFilePath(), QStringLiteral("--child-program"), environment, program)) {
            std::fprintf(stderr, "a child did not finish\n");
            return 1;
        }
    }
    std::printf("start to first paint over %d runs (ms):\n", runs);
    std::printf("  bare Qt window           best %7.1f  median %7.1f\n", best(bare.firstPaint), median(bare.firstPaint));
    std::printf("  Tessary main window      best %7.1f  median %7.1f  (%.2fx the bare window, best)\n",
                best(program.firstPaint), median(program.firstPaint), best(program.firstPaint) / best(bare.firstPaint));
    std::printf("  Tessary panes (booted)   best %7.1f  median %7.1f\n", best(program.panesPaint), median(program.panesPaint));
    std::printf("resident memory 2 s after the panes are up (MB, median):\n");
    std::printf("  bare Qt window %.1f | Tessary %.1f, its web-engine processes %.1f\n", median(bare.rss),
                median(program.rss), median(program.childRSS));
    return 0;
}
