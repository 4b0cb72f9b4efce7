/*
 * Drives the main window through a fixed series of looks and views and saves a PNG of each. The
 * tour is one coroutine: it checks the lock, remembers five display preferences, sets fixed ones,
 * loads the demo workspace if there are no accounts, takes the shots and puts the preferences
 * back. Each shot sets the appearance and theme, moves to a view, waits for the window to settle
 * and grabs it. Since the window and the areas may be destroyed during a wait, they are held in
 * guarded pointers and tested again after waiting.
 */
#include "Views/MainWindow/ScreenshotCapture.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LockArea.h"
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

// Takes its arguments by value because they must outlive the wait inside the coroutine. The banner
// is dismissed before the wait, so it has that time to leave the picture. Every failure simply
// returns, and the caller learns nothing of it.
QCoro::Task<> saveWindowPNG(QPointer<PresentationArea> presentation, QPointer<QWidget> window, QString path,
                            std::chrono::milliseconds settle) {
    if (!presentation || !window) co_return;
    presentation->dismissBanner();
    co_await QCoro::sleepFor(settle);
    if (!window) co_return;
    const QPixmap picture = window->grab();
    if (picture.isNull()) co_return;
    // QSaveFile writes to a temporary file and puts it in place on commit. If encoding fails,
    // commit is skipped and a picture already at that path stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) co_return;
    if (picture.save(&file, "PNG")) file.commit();
}

// Selects the n-th visible message (1-based) without marking it read, when the list has it.
QCoro::Task<> selectVisible(QPointer<MessageListArea> list, std::size_t position) {
    if (!list || list->visibleMessages().size() < position) co_return;
    // The id is copied into the coroutine, so it stays valid even if the list changes during the
    // selection. With two visible messages, position 3 has already returned above and the
    // selection stays as it is.
    std::optional<std::string> id = list->visibleMessages()[position - 1]->id;
    co_await list->selectMessage(id, false);
}

void placeWindow(QWidget& window) {
    window.resize(kShotWidth, kShotHeight);
    if (const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen()) {
        // The frame rectangle includes the title bar and borders, and move() also takes the
        // frame's corner, so the window is centred with its decorations. Without a screen only the
        // size is set.
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

QCoro::Task<int> runScreenshotCapture(QString outputDir, ScreenshotCaptureAreas areas, QWidget& window,
                                      ScreenshotCaptureTiming timing) {
    // The lock is read only before the first wait; an area gone since means the view model went.
    QPointer<PreferencesArea> preferences(&areas.preferences);
    QPointer<AccountsArea> accounts(&areas.accounts);
    QPointer<PresentationArea> presentation(&areas.presentation);
    QPointer<Navigation> navigation(&areas.navigation);
    QPointer<MessageListArea> list(&areas.list);
    // Captures the guarded pointers by reference; they live in the coroutine's frame, so the test
    // remains valid across waits.
    const auto areasGone = [&] { return !preferences || !accounts || !presentation || !navigation || !list; };
    QPointer<QWidget> target(&window);
    // Either condition refuses the tour: a lock that is enabled but currently open counts too.
    // This comes before any preference or folder is touched, and status 2 tells it apart from the
    // 1 returned when something went away.
    if (areas.preferences.isAppLockEnabled() || areas.lock.isLocked()) {
        const QString refusal = L10n::shared().t(QStringLiteral("Tessary：隐私锁已开启，不进行截图。"));
        std::fprintf(stderr, "%s\n", refusal.toLocal8Bit().constData());
        co_return 2;
    }

    QDir().mkpath(outputDir);
    const QDir folder(outputDir);
    // Read before the first change below, as these copies are what the end of the tour restores.
    const AppAppearance appearance = areas.preferences.appearance();
    const VisualVibe vibe = areas.preferences.visualVibe();
    const ListDensity density = areas.preferences.listDensity();
    const int previewLines = areas.preferences.listPreviewLines();
    const bool avatars = areas.preferences.showListAvatars();

    areas.preferences.setListDensity(ListDensity::comfortable);
    areas.preferences.setListPreviewLines(1);
    areas.preferences.setShowListAvatars(false);
    // Accounts already present are used as they are; demo data comes in only when there are none.
    if (areas.accounts.accounts().empty()) {
        co_await areas.accounts.loadDemoWorkspace();
        if (areasGone()) co_return 1;
    }
    areas.presentation.dismissBanner();
    co_await QCoro::sleepFor(timing.settleBeforeTour);
    if (areasGone() || !target) co_return 1;
    placeWindow(window);

    struct Shot {
        AppAppearance appearance;
        VisualVibe vibe;
    };
    // The position ties three things together: this look, the view chosen in the switch and the
    // file name in screenshotCaptureFiles. Index 1, for example, is dark aurora with the second
    // message, saved as shot-inbox-dark.png. A shot added or moved here must be matched in the
    // other two.
    const Shot shots[] = {
        {AppAppearance::light, VisualVibe::swiss},     {AppAppearance::dark, VisualVibe::aurora},
        {AppAppearance::light, VisualVibe::warmPaper}, {AppAppearance::light, VisualVibe::inkBamboo},
        {AppAppearance::light, VisualVibe::sakuraCream}, {AppAppearance::dark, VisualVibe::oceanMidnight},
    };
    const SidebarSelection inbox = SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox);
    for (std::size_t index = 0; index < std::size(shots); ++index) {
        areas.preferences.setAppearance(shots[index].appearance);
        areas.preferences.setVisualVibe(shots[index].vibe);
        switch (index) {
        case 0:
            co_await areas.navigation.show(inbox, Navigation::AccountFilter::keep, Navigation::Checked::keep);
            co_await selectVisible(list, 1);
            break;
        case 1: co_await selectVisible(list, 2); break;
        case 2:
            co_await areas.navigation.show(inbox, Navigation::AccountFilter::keep, Navigation::Checked::keep);
            co_await selectVisible(list, 1);
            break;
        case 3: co_await selectVisible(list, 3); break;
        case 4: co_await selectVisible(list, 1); break;
        default: areas.navigation.openTool(WorkspaceToolPage::mcp); break;
        }
        // Checked on both sides of the save, because the navigation and the save each may wait,
        // and the next pass uses the areas by reference.
        if (areasGone() || !target) co_return 1;
        QString path = folder.filePath(QString::fromLatin1(screenshotCaptureFiles[index]));
        co_await saveWindowPNG(presentation, target, path, timing.settleBeforeShot);
        if (areasGone() || !target) co_return 1;
    }

    // Only the saved preferences go back; the selection, the opened tool page and the window's
    // size stay as the tour left them.
    areas.preferences.setAppearance(appearance);
    areas.preferences.setVisualVibe(vibe);
    areas.preferences.setListDensity(density);
    areas.preferences.setListPreviewLines(previewLines);
    areas.preferences.setShowListAvatars(avatars);
    co_return 0;
}

} // namespace tessary
