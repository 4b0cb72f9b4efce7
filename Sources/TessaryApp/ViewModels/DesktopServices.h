// What the view model asks of the desktop: notifications and the launcher badge, the standalone
// reader and compose windows, the privacy-lock prompt, bringing the application to the front and
// the wake-from-sleep signal. The application installs the desktop implementations; tests install
// recording ones. Every member is called on the GUI thread.
#pragma once

#include "Models/MailMessage.h"
#include "ViewModels/ViewModelRecords.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessary {

class DesktopNotificationService {
public:
    virtual ~DesktopNotificationService() = default;
    // Asks for permission to notify where the desktop wants that; returns at once.
    virtual void requestAuthorizationIfNeeded() {}
    // The handler receives the message id of a clicked notification.
    virtual void installClickHandler(std::function<void(const QString& messageId)>) {}
    // One notification for new messages of one account; nothing for an empty list.
    virtual void notifyNewMail(const std::vector<MailMessage>&, const QString& /*accountName*/) {}
    // A due snooze reminder for one message.
    virtual void notifySnoozeReminder(const MailMessage&) {}
    // No badge when disabled or below 1; "999+" from 1000.
    virtual void updateDockBadge(std::int64_t /*unreadCount*/, bool /*enabled*/) {}
    // While locked, notifications carry a generic text: no sender, subject or snippet.
    virtual void setPrivacyLocked(bool) {}
};

// The owner of one kind of standalone window (readers, compose windows).
class StandaloneWindowManager {
public:
    virtual ~StandaloneWindowManager() = default;
    // True hides every visible window and remembers it; false shows exactly those again.
    virtual void setPrivacyLocked(bool) {}
    // Whether the active window is one of this manager's.
    virtual bool isKeyWindowStandalone() const { return false; }
    // Whether any of this manager's windows is open (shown or hidden by the lock).
    virtual bool hasOpenWindows() const { return false; }
    // Steps the active window to the next (1) or previous (-1) message of its list; false when
    // the active window is none of this manager's.
    virtual bool navigateKeyWindow(int /*offset*/) { return false; }
};

class PrivacyLockService {
public:
    struct Outcome {
        bool success = false;
        std::optional<QString> failure; // none for success and for a cancelled prompt
    };
    virtual ~PrivacyLockService() = default;
    // An empty reason uses the standard prompt text.
    virtual QCoro::Task<Outcome> authenticate(QString reason) = 0;
    // What the prompt asks for ("系统密码" translated, or the fingerprint reader's name).
    virtual QString biometryLabel() const = 0;
};

// The system's wake-from-sleep signal.
class WakeObserver {
public:
    virtual ~WakeObserver() = default;
    // Registers the handler; the returned token unregisters it when destroyed.
    virtual std::shared_ptr<void> observeWake(std::function<void()> handler) = 0;
};

// The whole set the view model is given. Absent members behave as a desktop without the service.
struct DesktopServices {
    std::shared_ptr<DesktopNotificationService> notifications;
    std::shared_ptr<StandaloneWindowManager> readerWindows;
    std::shared_ptr<StandaloneWindowManager> composeWindows;
    std::shared_ptr<PrivacyLockService> privacyLock;
    std::shared_ptr<WakeObserver> wake;
    // Brings the application's main window to the front.
    std::function<void()> activateApplication;
    // The shell's explicit quit (the tray's and the File menu's item).
    std::function<void()> quitApplication;
    // Whether the application is the active one, and whether its main window is shown.
    std::function<bool()> isApplicationActive;
    std::function<bool()> isMainWindowVisible;
    // Opens (or brings forward) the standalone reader of a message, and a compose window.
    std::function<void(const MailMessage&)> openReaderWindow;
    std::function<void(const ComposeContext&)> openComposeWindow;
    // Reopens an unsent message for editing; while locked its window waits hidden for the unlock.
    std::function<void(const ComposeContext&)> reopenComposeWindow;
    // Opens the Settings window, or brings it forward.
    std::function<void()> openSettings;
    // A modal file chooser for one existing file; none when the user cancels.
    std::function<std::optional<QString>(const QString& title, const QStringList& extensions)> chooseFileToOpen;
    // A modal chooser for several existing files, of any type; empty when cancelled.
    std::function<QStringList()> chooseFilesToOpen;
    // A modal chooser for one existing image file; none when cancelled.
    std::function<std::optional<QString>(const QString& title)> chooseImageToOpen;
    // A modal save panel proposing a file name (it may create folders); none when cancelled.
    std::function<std::optional<QString>(const QString& suggestedName)> chooseSaveLocation;
    // A modal folder chooser (new folders allowed); none when cancelled.
    std::function<std::optional<QString>(const QString& title, const QString& buttonText)> chooseFolder;
    // The same chooser opening at `startFolder`; by default the plain chooser.
    std::function<std::optional<QString>(const QString& title, const QString& buttonText, const QString& startFolder)>
        chooseFolderAt;

    // Fills every absent member with one that does nothing.
    DesktopServices completed() const;
};

} // namespace tessary
