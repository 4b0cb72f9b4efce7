// The program's entry: one instance per user, the main window (hidden on close until the user
// quits), the tray icon, and the start-up task that boots the view model.
#include "Platform/FreedesktopNotifications.h"
#include "Platform/PamPrivacyLock.h"
#include "Platform/QuitSignals.h"
#include "Platform/SingleInstance.h"
#include "Services/AppDelegate.h"
#include "Services/ApplicationStartup.h"
#include "Services/LaunchAtLoginService.h"
#include "ViewModels/MailViewModel.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/Shell/MenuBarExtra.h"
#include "Views/Shell/TessaryLogoMark.h"
#include "Views/Sidebar/WelcomePage.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

using namespace tessary;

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

// The root view until the main window's own lands: the welcome page while there is no account.
QWidget* makeRootView(MailViewModel& viewModel, QWidget* parent) {
    auto* stack = new QStackedWidget(parent);
    auto* empty = new QWidget(stack);
    auto* welcome = new WelcomePage(viewModel, stack);
    stack->addWidget(empty);
    stack->addWidget(welcome);
    const auto follow = [stack, welcome, empty, &viewModel] {
        const bool noAccount = viewModel.hasBootstrapped() && viewModel.accounts().empty();
        stack->setCurrentWidget(noAccount ? static_cast<QWidget*>(welcome) : empty);
    };
    QObject::connect(&viewModel, &MailViewModel::accountsChanged, stack, follow);
    QObject::connect(&viewModel, &MailViewModel::syncStateChanged, stack, follow);
    follow();
    return stack;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessary"));
    QApplication::setApplicationName(QStringLiteral("Tessary"));
    QApplication::setDesktopFileName(QStringLiteral("com.tessary.Tessary"));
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

    AppDelegate delegate;
    DesktopServices services;
    services.notifications = std::make_shared<FreedesktopNotifications>();
    services.privacyLock = std::make_shared<PamPrivacyLock>();
    services.activateApplication = [&delegate] { delegate.showMainWindow(); };
    services.isApplicationActive = [&delegate] { return delegate.isApplicationActive(); };
    services.isMainWindowVisible = [&delegate] { return delegate.isMainWindowVisible(); };
    MailViewModel viewModel(services);

    ColorSchemeController colorScheme;
    colorScheme.setAppearance(viewModel.appearance());
    QObject::connect(&viewModel, &MailViewModel::preferencesChanged, &colorScheme,
                     [&] { colorScheme.setAppearance(viewModel.appearance()); });

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessary"));
    window.setMinimumSize(1020, 660);
    window.resize(1260, 780);
    window.setCentralWidget(makeRootView(viewModel, &window));

    QObject::connect(&instance, &SingleInstance::activationRequested, &delegate, [&delegate](const QList<QUrl>& forwarded) {
        delegate.showMainWindow();
        delegate.openURLs(forwarded);
    });
    QuitSignals quitSignals([&delegate] { delegate.quit(); });
    MenuBarExtra tray(viewModel, delegate, LaunchAtLoginService::shared());

    const bool startHidden = LaunchAtLoginService::shouldStartHiddenOnBoot(arguments);
    if (!startHidden) window.show();
    delegate.applicationDidFinishLaunching(startHidden);
    delegate.openURLs(urls);
    // Once the event loop runs, as the window's content comes up.
    QTimer::singleShot(0, &viewModel, [&] { runStartupTask(delegate, viewModel); });
    return QApplication::exec();
}
