#include "Shell/TessaryProgram.h"

#include "Desktop/FreedesktopNotifications.h"
#include "Localization/L10n.h"
#include "Models/TessaryVersion.h"
#include "Desktop/LaunchAtLoginService.h"
#include "Desktop/LogindWakeObserver.h"
#include "Desktop/PamPrivacyLock.h"
#include "Desktop/QuitSignals.h"
#include "Desktop/SingleInstance.h"
#include "Shell/AppDelegate.h"
#include "Shell/ApplicationStartup.h"
#include "Shell/FileChoosers.h"
#include "Shell/MenuBarExtra.h"
#include "Shell/SettingsWindowManager.h"
#include "Shell/StandaloneWindows.h"
#include "Shell/UpdateAlert.h"
#include "ViewModels/AppUpdateService.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/ViewModelTasks.h"
#include "Views/DesignSystem/TessaryLogoMark.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/MainWindow/UnlockPasswordDialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include <unistd.h>

namespace tessary {
namespace {

// mailto: links and files (.eml) named on the command line, in order; file names are made
// absolute here, since a running instance has a working folder of its own.
QList<QUrl> openedURLs(const QStringList& arguments) {
    QList<QUrl> urls;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) continue;
        const QUrl url = QUrl::fromUserInput(argument, QDir::currentPath(), QUrl::AssumeLocalFile);
        if (url.isValid()) urls.append(url);
    }
    return urls;
}

// --help and --version: answered on standard output before anything else starts (no display, no
// single-instance socket, no store, no window); the exit code, or none for an ordinary start.
std::optional<int> answerInformationalOption(int argc, char** argv) {
    bool help = false;
    bool version = false;
    for (int index = 1; index < argc; ++index) {
        help = help || std::strcmp(argv[index], "--help") == 0;
        version = version || std::strcmp(argv[index], "--version") == 0;
    }
    if (!help && !version) return std::nullopt;
    if (!help) {
        std::printf("Tessary %.*s\n", int(TessaryVersion::current.size()), TessaryVersion::current.data());
        return 0;
    }
    // Only the language preference is read, for the texts; nothing is written.
    QCoreApplication core(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessary"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessary"));
    const L10n& l10n = L10n::shared();
    const QString text = l10n.t(QStringLiteral("用法：Tessary [选项] [mailto: 链接或 .eml 文件…]")) +
                         QStringLiteral("\n\n  --help\n      ") + l10n.t(QStringLiteral("显示此帮助并退出")) +
                         QStringLiteral("\n  --version\n      ") + l10n.t(QStringLiteral("显示版本号并退出")) +
                         QStringLiteral("\n  --minimized, --hidden\n      ") +
                         l10n.t(QStringLiteral("启动时不显示主窗口（需有托盘图标）")) + QLatin1Char('\n');
    std::fputs(text.toUtf8().constData(), stdout);
    return 0;
}

// Work the view model cancelled as it went (its background loops) ends on later turns of the event
// loop: a cancelled sleep on the next one, a call on the worker pool once it hands its result back.
// There the coroutines see the model gone and free their frames. A quit waits two seconds at most.
void windDownCancelledWork() {
    const QDeadlineTimer deadline(std::chrono::seconds(2));
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (!viewModelWorkerPool().waitForDone(20) && !deadline.hasExpired());
    // The results the last calls handed back, and what they resumed.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The windows, the view model and the desktop's hooks, from the first event to the quit; all of
// them are gone when this returns.
int runMainWindow(const QStringList& arguments, const QList<QUrl>& urls, SingleInstance& instance) {
    AppDelegate delegate;
    DesktopServices services;
    services.notifications = std::make_shared<FreedesktopNotifications>();
    services.privacyLock = std::make_shared<PamPrivacyLock>(UnlockPasswordDialog::ask);
    services.activateApplication = [&delegate] { delegate.showMainWindow(); };
    services.quitApplication = [&delegate] { delegate.quit(); };
    services.isApplicationActive = [&delegate] { return delegate.isApplicationActive(); };
    services.isMainWindowVisible = [&delegate] { return delegate.isMainWindowVisible(); };
    services.wake = std::make_shared<LogindWakeObserver>();
    // The panels are modal to the window the user is working in.
    services.chooseFileToOpen = [](const QString& title, const QStringList& extensions) {
        return chooseFileToOpen(QApplication::activeWindow(), title, extensions);
    };
    services.chooseFilesToOpen = [] { return chooseFilesToOpen(QApplication::activeWindow()); };
    services.chooseImageToOpen = [](const QString& title) {
        return chooseImageToOpen(QApplication::activeWindow(), title);
    };
    services.chooseSaveLocation = [](const QString& suggestedName) {
        return chooseSaveLocation(QApplication::activeWindow(), suggestedName);
    };
    services.chooseFolder = [](const QString& title, const QString& buttonText) {
        return chooseFolder(QApplication::activeWindow(), title, buttonText);
    };
    services.chooseFolderAt = [](const QString& title, const QString& buttonText, const QString& startFolder) {
        return chooseFolder(QApplication::activeWindow(), title, buttonText, startFolder);
    };
    // Reader and compose windows of their own; the managers live in the view model's services.
    const StandaloneWindows standaloneWindows = StandaloneWindows::install(services);
    SettingsWindowManager settings;
    services.openSettings = [&settings] { settings.open(); };
    MailViewModel viewModel(MailWorkspace::ofActiveDataFolder(), services);
    standaloneWindows.attach(viewModel);
    settings.attach(viewModel);

    MainWindow window(viewModel);
    window.setWindowTitle(QStringLiteral("Tessary"));
    window.resize(1260, 780);

    AppUpdateService::Environment updateEnvironment = AppUpdateService::Environment::forThisProcess();
    updateEnvironment.wake = services.wake;
    updateEnvironment.presentAlert = [&window](const QString& title, const QString& message, bool isWarning) {
        presentUpdateAlert(&window, title, message, isWarning);
    };
    AppUpdateService updates(std::move(updateEnvironment));
    window.attachUpdateService(updates);

    QObject::connect(&instance, &SingleInstance::activationRequested, &delegate, [&delegate](const QList<QUrl>& forwarded) {
        delegate.showMainWindow();
        delegate.openURLs(forwarded);
    });
    QuitSignals quitSignals([&delegate] { delegate.quit(); });
    MenuBarExtra tray(viewModel.accountsArea(), viewModel.windows(), viewModel.sync(), viewModel.presentation(), delegate,
                      LaunchAtLoginService::shared());
    tray.attachUpdateService(updates);
    // Closing the window only hides it while the tray icon is there to bring it back.
    delegate.isSystemTrayAvailable = [&tray] { return tray.trayIcon() && QSystemTrayIcon::isSystemTrayAvailable(); };

    // Without a tray nothing would show a hidden window (a login start on a desktop without one):
    // the window shows.
    const bool startHidden =
        LaunchAtLoginService::shouldStartHiddenOnBoot(arguments) && delegate.isSystemTrayAvailable();
    if (!startHidden) window.show();
    delegate.applicationDidFinishLaunching(startHidden);
    delegate.openURLs(urls);
    // Once the event loop runs, as the window's content comes up.
    QTimer::singleShot(0, &viewModel, [&] { runStartupTask(delegate, viewModel, window, &updates); });
    const int status = QApplication::exec();
    settings.closeWindow();
    return status;
}

} // namespace

int runTessaryProgram(int argc, char** argv) {
    if (const std::optional<int> answered = answerInformationalOption(argc, argv)) return *answered;
    // The web engine cannot sandbox its renderers for root and then ends the whole program.
    // Started as root (a container, a fresh machine's first run), the mail pages (no scripts run
    // in them) render without the sandbox, and the user is told so.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs("Tessary: running as root, so the web engine renders mail without its sandbox\n", stderr);
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessary"));
    QApplication::setApplicationName(QStringLiteral("Tessary"));
    QApplication::setDesktopFileName(QString::fromLatin1(TessaryLogoMark::applicationIconName));
    TessaryLogoMark::addInstalledIconFolder(QCoreApplication::applicationDirPath());
    QApplication::setWindowIcon(TessaryLogoMark::applicationIcon());

    const QStringList arguments = QApplication::arguments();
    const QList<QUrl> urls = openedURLs(arguments);

    SingleInstance instance;
    switch (instance.claim(urls)) {
    case SingleInstance::Role::forwarded:
        return 0;
    case SingleInstance::Role::failed:
        std::fprintf(stderr, "Tessary: running without the single-instance socket: %s\n",
                     qPrintable(instance.lastError()));
        break;
    case SingleInstance::Role::primary:
        break;
    }

    const int status = runMainWindow(arguments, urls, instance);
    windDownCancelledWork();
    return status;
}

} // namespace tessary
