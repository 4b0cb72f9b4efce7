#include "Views/MainWindow/ScreenshotCapture.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"

#include <QCoroTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>

#include <cstdio>

namespace tessary {
namespace {

constexpr int kShotWidth = 1320;
constexpr int kShotHeight = 820;

QCoro::Task<> saveWindowPNG(QPointer<MailViewModel> model, QPointer<QWidget> window, QString path,
                            std::chrono::milliseconds settle) {
    if (!model || !window) co_return;
    model->presentation().dismissBanner();
    co_await QCoro::sleepFor(settle);
    if (!window) co_return;
    const QPixmap picture = window->grab();
    if (picture.isNull()) co_return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) co_return;
    if (picture.save(&file, "PNG")) file.commit();
}

// Selects the n-th visible message (1-based) without marking it read, when the list has it.
QCoro::Task<> selectVisible(QPointer<MailViewModel> model, std::size_t position) {
    if (!model || model->list().visibleMessages().size() < position) co_return;
    std::optional<std::string> id = model->list().visibleMessages()[position - 1]->id;
    co_await model->list().selectMessage(id, false);
}

void placeWindow(QWidget& window) {
    window.resize(kShotWidth, kShotHeight);
    if (const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

QCoro::Task<int> runScreenshotCapture(QString outputDir, MailViewModel& viewModel, QWidget& window,
                                      ScreenshotCaptureTiming timing) {
    QPointer<MailViewModel> model(&viewModel);
    QPointer<QWidget> target(&window);
    if (viewModel.preferences().isAppLockEnabled() || viewModel.lock().isLocked()) {
        const QString refusal = L10n::shared().t(QStringLiteral("Tessary：隐私锁已开启，不进行截图。"));
        std::fprintf(stderr, "%s\n", refusal.toLocal8Bit().constData());
        co_return 2;
    }

    QDir().mkpath(outputDir);
    const QDir folder(outputDir);
    const AppAppearance appearance = viewModel.preferences().appearance();
    const VisualVibe vibe = viewModel.preferences().visualVibe();
    const ListDensity density = viewModel.preferences().listDensity();
    const int previewLines = viewModel.preferences().listPreviewLines();
    const bool avatars = viewModel.preferences().showListAvatars();

    viewModel.preferences().setListDensity(ListDensity::comfortable);
    viewModel.preferences().setListPreviewLines(1);
    viewModel.preferences().setShowListAvatars(false);
    if (viewModel.accountsArea().accounts().empty()) {
        co_await viewModel.accountsArea().loadDemoWorkspace();
        if (!model) co_return 1;
    }
    viewModel.presentation().dismissBanner();
    co_await QCoro::sleepFor(timing.settleBeforeTour);
    if (!model || !target) co_return 1;
    placeWindow(window);

    struct Shot {
        AppAppearance appearance;
        VisualVibe vibe;
    };
    const Shot shots[] = {
        {AppAppearance::light, VisualVibe::swiss},     {AppAppearance::dark, VisualVibe::aurora},
        {AppAppearance::light, VisualVibe::warmPaper}, {AppAppearance::light, VisualVibe::inkBamboo},
        {AppAppearance::light, VisualVibe::sakuraCream}, {AppAppearance::dark, VisualVibe::oceanMidnight},
    };
    const SidebarSelection inbox = SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox);
    for (std::size_t index = 0; index < std::size(shots); ++index) {
        viewModel.preferences().setAppearance(shots[index].appearance);
        viewModel.preferences().setVisualVibe(shots[index].vibe);
        switch (index) {
        case 0:
            co_await viewModel.navigation().show(inbox, Navigation::AccountFilter::keep, Navigation::Checked::keep);
            co_await selectVisible(model, 1);
            break;
        case 1: co_await selectVisible(model, 2); break;
        case 2:
            co_await viewModel.navigation().show(inbox, Navigation::AccountFilter::keep, Navigation::Checked::keep);
            co_await selectVisible(model, 1);
            break;
        case 3: co_await selectVisible(model, 3); break;
        case 4: co_await selectVisible(model, 1); break;
        default: viewModel.navigation().openTool(WorkspaceToolPage::mcp); break;
        }
        if (!model || !target) co_return 1;
        QString path = folder.filePath(QString::fromLatin1(screenshotCaptureFiles[index]));
        co_await saveWindowPNG(model, target, path, timing.settleBeforeShot);
        if (!model || !target) co_return 1;
    }

    viewModel.preferences().setAppearance(appearance);
    viewModel.preferences().setVisualVibe(vibe);
    viewModel.preferences().setListDensity(density);
    viewModel.preferences().setListPreviewLines(previewLines);
    viewModel.preferences().setShowListAvatars(avatars);
    co_return 0;
}

} // namespace tessary
