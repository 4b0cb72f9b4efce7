// Desktop services for view-model tests: every call is recorded, nothing reaches the desktop.
#pragma once

#include "Localization/L10n.h"
#include "ViewModels/DesktopServices.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessary::testing {

struct RecordingNotifications final : DesktopNotificationService {
    int authorizationRequests = 0;
    std::function<void(const QString&)> clickHandler;
    struct NewMail {
        std::vector<std::string> messageIds;
        QString accountName;
    };
    std::vector<NewMail> newMail;
    std::vector<std::string> snoozeReminders;
    struct Badge {
        std::int64_t unreadCount;
        bool enabled;
    };
    std::vector<Badge> badges;

    void requestAuthorizationIfNeeded() override { ++authorizationRequests; }
    void installClickHandler(std::function<void(const QString&)> handler) override { clickHandler = std::move(handler); }
    void notifyNewMail(const std::vector<MailMessage>& messages, const QString& accountName) override {
        // An empty batch leaves no entry, so the size of newMail counts only the calls that
        // brought messages: one call with two messages and one with none give a single entry
        // holding two ids.
        if (messages.empty()) return;
        NewMail entry{{}, accountName};
        for (const MailMessage& message : messages) entry.messageIds.push_back(message.id);
        newMail.push_back(std::move(entry));
    }
    void notifySnoozeReminder(const MailMessage& message) override { snoozeReminders.push_back(message.id); }
    void updateDockBadge(std::int64_t unreadCount, bool enabled) override { badges.push_back({unreadCount, enabled}); }
};

struct RecordingWindows final : StandaloneWindowManager {
    std::vector<bool> privacyLockCalls;
    bool keyWindowStandalone = false;
    bool openWindows = false;
    std::vector<int> navigations;
    void setPrivacyLocked(bool locked) override { privacyLockCalls.push_back(locked); }
    bool isKeyWindowStandalone() const override { return keyWindowStandalone; }
    bool hasOpenWindows() const override { return openWindows; }
    // Returns true whatever keyWindowStandalone and openWindows say; the offsets are kept in call
    // order.
    bool navigateKeyWindow(int offset) override {
        navigations.push_back(offset);
        return true;
    }
};

// Answers every prompt with the queued outcomes in order (success when the queue is empty).
struct ScriptedLock final : PrivacyLockService {
    std::vector<Outcome> answers;
    std::vector<QString> reasons;
    QString label = QStringLiteral("系统密码");
    QCoro::Task<Outcome> authenticate(QString reason) override {
        // Noted before the answer is chosen, so a refused prompt leaves its reason too. With one
        // failure queued, the first prompt gets it and the second succeeds, and reasons then holds
        // two entries.
        reasons.push_back(reason);
        if (answers.empty()) co_return Outcome{true, std::nullopt};
        Outcome next = answers.front();
        answers.erase(answers.begin());
        co_return next;
    }
    // Like the desktop's own: the label in the language in effect.
    QString biometryLabel() const override { return L10n::shared().t(label); }
};

// Hands the test the registered handler so it can simulate a wake.
struct ManualWake final : WakeObserver {
    std::vector<std::function<void()>> handlers;
    int registrations = 0;
    std::shared_ptr<void> observeWake(std::function<void()> handler) override {
        ++registrations;
        handlers.push_back(std::move(handler));
        // The token is only a placeholder: releasing it does not take the handler out of the list,
        // so wake() goes on calling it. Whatever a handler captures must still be alive at that
        // point.
        return std::make_shared<int>(0);
    }
    void wake() const {
        for (const auto& handler : handlers) handler();
    }
};

struct RecordingDesktop {
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
    // Readers and composers get separate recorders, so a test can give them different answers and
    // tell which kind of window a lock or navigation call went to.
    std::shared_ptr<RecordingWindows> readers = std::make_shared<RecordingWindows>();
    std::shared_ptr<RecordingWindows> composers = std::make_shared<RecordingWindows>();
    std::shared_ptr<ScriptedLock> lock = std::make_shared<ScriptedLock>();
    std::shared_ptr<ManualWake> wake = std::make_shared<ManualWake>();
    int activations = 0;
    // What an activation does besides being counted (the program's shows the main window).
    std::function<void()> onActivation;
    bool applicationActive = true;
    bool mainWindowVisible = true;
    std::vector<std::string> openedReaders;
    std::vector<ComposeContext> openedComposers;
    std::vector<Uuid> reopenedComposerIds; // the openings that were reopened unsent messages
    std::optional<QString> fileToOpen; // what the open panel answers
    std::vector<QString> openPanelTitles;
    QStringList filesToOpen; // what the several-files panel answers
    int filesPanelRuns = 0;
    std::optional<QString> imageToOpen; // what the image panel answers
    std::vector<QString> imagePanelTitles;
    std::optional<QString> saveLocation; // what the save panel answers
    std::vector<QString> suggestedSaveNames;
    std::optional<QString> folderChoice; // what the folder chooser answers
    std::vector<QString> folderChooserStarts; // where the chooser was asked to open, when it was

    DesktopServices services() {
        DesktopServices services{notifications, readers, composers, lock, wake, [this] {
            // Counted before the callback runs, so onActivation already sees the new total. It is
            // looked up at each activation and may be set after services() was called.
            ++activations;
            if (onActivation) onActivation();
        }};
        services.isApplicationActive = [this] { return applicationActive; };
        services.isMainWindowVisible = [this] { return mainWindowVisible; };
        services.openReaderWindow = [this](const MailMessage& message) { openedReaders.push_back(message.id); };
        services.openComposeWindow = [this](const ComposeContext& context) { openedComposers.push_back(context); };
        services.reopenComposeWindow = [this](const ComposeContext& context) {
            // A reopened message goes into both lists: one plain opening and one reopening leave
            // two entries in openedComposers and one id in reopenedComposerIds.
            openedComposers.push_back(context);
            reopenedComposerIds.push_back(context.id);
        };
        services.chooseFileToOpen = [this](const QString& title, const QStringList&) {
            openPanelTitles.push_back(title);
            return fileToOpen;
        };
        services.chooseFilesToOpen = [this] {
            ++filesPanelRuns;
            return filesToOpen;
        };
        services.chooseImageToOpen = [this](const QString& title) {
            imagePanelTitles.push_back(title);
            return imageToOpen;
        };
        services.chooseSaveLocation = [this](const QString& suggested) {
            suggestedSaveNames.push_back(suggested);
            return saveLocation;
        };
        // Gives the same answer as chooseFolderAt but records nothing, so folderChooserStarts
        // grows only for choosers that were given a starting folder.
        services.chooseFolder = [this](const QString&, const QString&) { return folderChoice; };
        services.chooseFolderAt = [this](const QString&, const QString&, const QString& startFolder) {
            folderChooserStarts.push_back(startFolder);
            return folderChoice;
        };
        return services;
    }
};

} // namespace tessary::testing
