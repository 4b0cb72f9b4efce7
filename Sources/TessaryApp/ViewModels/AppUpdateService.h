// The application's self-update: checks of the feed (5 s after start, every six hours of boot
// time, at wake and on request), the signed download staged under the user's cache, and the
// install, either in place through a script that swaps the install folder and relaunches, or by
// handing the verified package's folder to the desktop. State lives on the GUI thread; the network
// and the unpacking run on the worker pool.
#pragma once

#include "Update/AppcastRelease.h"
#include "Update/UpdatePackage.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QSocketNotifier;

namespace tessary {

class WakeObserver;

class AppUpdateService : public QObject {
    Q_OBJECT

public:
    // What the service asks of the process and the desktop; the program passes the real ones,
    // tests their own feed, install folder and process.
    struct Environment {
        update::UpdateSettings settings = update::UpdateSettings::builtIn();
        // The running program; in place only when it is <install>/bin/Tessary.
        QString runningExecutable;
        // The process the apply script waits for.
        qint64 processId = 0;
        // Where verified packages are unpacked; empty: $XDG_CACHE_HOME/Tessary/UpdateStaging.
        QString stagingFolder;
        // Hands a folder or an https link to the desktop's default application.
        std::function<bool(const QUrl&)> openURL;
        // One modal alert of a manual check; returns once it is dismissed.
        std::function<void(const QString& title, const QString& message, bool isWarning)> presentAlert;
        std::shared_ptr<WakeObserver> wake;
        std::chrono::milliseconds firstCheckDelay = std::chrono::seconds(5);
        std::chrono::milliseconds checkPeriod = std::chrono::hours(6);

        // The running program, this process, the user's cache, the desktop's opener and no alert.
        static Environment forThisProcess();
    };

    explicit AppUpdateService(Environment environment, QObject* parent = nullptr);
    ~AppUpdateService() override;

    // Whether this build has a feed at all: without one there are no checks, rows or banner.
    bool isEnabled() const { return !m_environment.settings.feedURL.empty(); }
    // Whether this build can check what it downloads; without a key it only opens the link.
    bool canDownload() const { return !m_environment.settings.publicKey.empty(); }

    bool isChecking() const { return m_isChecking; }
    bool isDownloading() const { return m_isDownloading; }
    bool isReadyToRestart() const { return m_isReadyToRestart; }
    bool isApplyingUpdate() const { return m_isApplyingUpdate; }
    double downloadProgress() const { return m_downloadProgress; }
    std::int64_t downloadedBytes() const { return m_downloadedBytes; }
    std::int64_t totalBytes() const { return m_totalBytes; }
    // "", "downloading", "verifying", "extracting" or "ready".
    const QString& updateStage() const { return m_updateStage; }
    const std::optional<AppcastRelease>& availableUpdate() const { return m_availableUpdate; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    const std::optional<QString>& lastUpdateError() const { return m_lastUpdateError; }
    bool dismissedBanner() const { return m_dismissedBanner; }
    void setDismissedBanner(bool dismissed);
    // The unpacked verified folder and the package it came from, while one is staged.
    const std::optional<QString>& stagedAppPath() const { return m_stagedAppPath; }
    const std::optional<QString>& stagedPackagePath() const { return m_stagedPackagePath; }

    // How the service ends the application once the apply script runs; the shell's quit.
    std::function<void()> onRequestQuit;

    // Starts the automatic checks once; later calls do nothing. Without a feed nothing starts.
    void startAutomaticChecks();
    // One check of the feed; a manual one tells the user the outcome in an alert.
    QCoro::Task<> checkForUpdates(bool manual);
    // Downloads, verifies and unpacks the release; true when a verified copy of it is staged.
    QCoro::Task<bool> downloadAndStageUpdate(AppcastRelease release);
    // Installs the available release: staged first when needed, then in place or by hand.
    QCoro::Task<> downloadAndInstallUpdate();

    // The progress line of the current stage.
    QString formattedProgressDetail() const;
    static QString formattedProgressDetail(const QString& stage, double progress, std::int64_t downloaded,
                                           std::int64_t total);

    // The install folder of `executable` when it may be replaced in place: <install>/bin/Tessary,
    // <install>/.tessary-install present, not under /usr, and a writable parent.
    static std::optional<QString> inPlaceInstallFolder(const QString& executable);
    static constexpr const char* installMarker = ".tessary-install";
    // The apply script's text (sh; PID, staged folder, install folder and package as arguments).
    static QString applyScript();

    // How many checks and downloads have reached the network, for tests.
    int checksStarted() const { return m_checksStarted; }

signals:
    void stateChanged();

private:
    // Every write notifies only on a change.
    template <typename T> void assign(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        emit stateChanged();
    }
    void failStaging(const QString& text, bool clearStaged);
    bool stagedCopyExists(const std::string& versionKey) const;
    void armTimer(std::chrono::milliseconds delay);
    void automaticCheckDue();
    QCoro::Task<> runAutomaticCheck();
    void installInPlace(const QString& installFolder);
    QString stagingFolder() const;

    Environment m_environment;
    bool m_isChecking = false;
    bool m_isDownloading = false;
    bool m_isReadyToRestart = false;
    bool m_isApplyingUpdate = false;
    double m_downloadProgress = 0;
    std::int64_t m_downloadedBytes = 0;
    std::int64_t m_totalBytes = 0;
    QString m_updateStage;
    std::optional<AppcastRelease> m_availableUpdate;
    std::optional<QString> m_statusMessage;
    std::optional<QString> m_lastUpdateError;
    bool m_dismissedBanner = false;
    std::optional<QString> m_stagedAppPath;
    std::optional<QString> m_stagedPackagePath;
    std::optional<std::string> m_stagedVersionKey;
    bool m_automaticChecksStarted = false;
    // A timerfd on CLOCK_BOOTTIME: the period keeps counting while the computer sleeps.
    int m_timerFd = -1;
    QSocketNotifier* m_timerNotifier = nullptr;
    std::shared_ptr<void> m_wakeRegistration;
    int m_checksStarted = 0;
    // Stops a download still running when the service goes (the application quits).
    std::stop_source m_stop;
};

} // namespace tessary
