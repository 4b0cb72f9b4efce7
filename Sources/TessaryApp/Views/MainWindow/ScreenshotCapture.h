// The unattended screenshot tour (TESSARY_SNAPSHOT_DIR): six pictures of the main window in fixed
// appearances, themes and views, then the user's display preferences back as they were.
#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

class QWidget;

namespace tessary {

class AccountsArea;
class LockArea;
class MessageListArea;
class Navigation;
class PreferencesArea;
class PresentationArea;

// The areas the tour changes and reads.
struct ScreenshotCaptureAreas {
    PreferencesArea& preferences;
    const LockArea& lock;
    AccountsArea& accounts;
    PresentationArea& presentation;
    Navigation& navigation;
    MessageListArea& list;
};

// The tour's areas of their owner (the view model); a template, as the panes' area builders are.
template <typename Owner>
ScreenshotCaptureAreas screenshotCaptureAreasOf(Owner& owner) {
    return ScreenshotCaptureAreas{
        .preferences = owner.preferences(),
        .lock = owner.lock(),
        .accounts = owner.accountsArea(),
        .presentation = owner.presentation(),
        .navigation = owner.navigation(),
        .list = owner.list(),
    };
}

struct ScreenshotCaptureTiming {
    std::chrono::milliseconds settleBeforeTour{700};
    std::chrono::milliseconds settleBeforeShot{900};
};

// The six files in the order they are written.
inline constexpr const char* screenshotCaptureFiles[] = {
    "shot-inbox-light.png", "shot-inbox-dark.png", "shot-theme-warmpaper.png",
    "shot-theme-inkbamboo.png", "shot-theme-sakura.png", "shot-mcp.png",
};

// Runs the tour over `window` (the main window) and returns the program's exit status: 0 after
// the tour; non-zero, with a message on standard error and nothing captured, while the privacy
// lock is switched on or locked (the tour never lifts the lock); non-zero when the window or the
// areas go away meanwhile. Failures to write a picture are silent. The caller quits.
QCoro::Task<int> runScreenshotCapture(QString outputDir, ScreenshotCaptureAreas areas, QWidget& window,
                                      ScreenshotCaptureTiming timing = {});

} // namespace tessary
