// The update service's state, its checks of the feed and the automatic loop.
#include "ViewModels/AppUpdateService.h"

#include "Localization/L10n.h"
#include "Models/TessaryVersion.h"
#include "Platform/Http.h"
#include "Platform/Json.h"
#include "ViewModels/AppUpdateTexts.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/ViewModelTasks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>

#include <sys/timerfd.h>
#include <unistd.h>

namespace tessary {

AppUpdateService::Environment AppUpdateService::Environment::forThisProcess() {
    // The fields not set here keep their defaults, so presentAlert is empty and wake is null; a
    // caller that wants alerts or checks at wake must fill them in. QCoreApplication must already
    // exist, since the path comes from it.
    Environment environment;
    environment.runningExecutable = QCoreApplication::applicationFilePath();
    environment.processId = QCoreApplication::applicationPid();
    environment.openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return environment;
}

AppUpdateService::AppUpdateService(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {}

AppUpdateService::~AppUpdateService() {
    m_stop.request_stop();
    // The descriptor is -1 until armTimer first succeeds, so a service that never started its
    // automatic checks has nothing to close.
    if (m_timerFd >= 0) ::close(m_timerFd);
}

void AppUpdateService::setDismissedBanner(bool dismissed) { assign(m_dismissedBanner, dismissed); }

QString AppUpdateService::stagingFolder() const {
    // A folder given by the environment is used exactly as it is; the Tessary/UpdateStaging suffix
    // is added just to the user's cache or, when Qt knows no cache location, to the temporary
    // directory.
    if (!m_environment.stagingFolder.isEmpty()) return m_environment.stagingFolder;
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) cache = QString::fromStdString(std::filesystem::temp_directory_path().string());
    return cache + QStringLiteral("/Tessary/UpdateStaging");
}

bool AppUpdateService::stagedCopyExists(const std::string& versionKey) const {
    std::error_code ignored;
    // The key is compared first, and an empty optional never equals a string. The path is tested
    // before it is dereferenced, and the disk is asked last because the folder may have been
    // deleted since staging. The error_code overload turns a failed lookup into false instead of
    // an exception.
    return m_stagedVersionKey == versionKey && m_stagedAppPath &&
           std::filesystem::exists(m_stagedAppPath->toStdString(), ignored);
}

QString AppUpdateService::formattedProgressDetail() const {
    return formattedProgressDetail(m_updateStage, m_downloadProgress, m_downloadedBytes, m_totalBytes);
}

QString AppUpdateService::formattedProgressDetail(const QString& stage, double progress, std::int64_t downloaded,
                                                  std::int64_t total) {
    const int percent = updatetexts::percent(progress);
    const QString n = QString::number(percent);
    if (stage == u"verifying")
        return L10n::shared().t(QStringLiteral("正在校验 SHA-256… %1%"), n);
    if (stage == u"extracting")
        return L10n::shared().t(QStringLiteral("正在解压准备更新包… %1%"), n);
    if (stage == u"downloading") {
        // Without a known total the sizes would mean nothing, so the percentage stands alone.
        if (total < 1) return n + u'%';
        // Sizes are in units of 1048576 bytes: progress 0.25 with 5242880 of 20971520 bytes gives
        // "25% (5.0 / 20.0 MB)".
        return QString::asprintf("%d%% (%.1f / %.1f MB)", percent, double(downloaded) / 1048576.0,
                                 double(total) / 1048576.0);
    }
    // Any other stage, such as the empty one or "ready", has no progress line.
    return {};
}

void AppUpdateService::startAutomaticChecks() {
    // Without a feed the function returns before the flag is set, so the flag means that the loop
    // really started.
    if (m_automaticChecksStarted || !isEnabled()) return;
    m_automaticChecksStarted = true;
    armTimer(m_environment.firstCheckDelay);
    if (m_environment.wake) {
        QPointer<AppUpdateService> self(this);
        // A period that ended in sleep is due now; the next one counts from this check.
        m_wakeRegistration = m_environment.wake->observeWake([self] {
            if (self) self->automaticCheckDue();
        });
    }
}

void AppUpdateService::armTimer(std::chrono::milliseconds delay) {
    if (m_timerFd < 0) {
        m_timerFd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        // A failed creation leaves the descriptor negative, so the next armTimer call tries again;
        // until then only the wake observer can start an automatic check.
        if (m_timerFd < 0) return;
        m_timerNotifier = new QSocketNotifier(m_timerFd, QSocketNotifier::Read, this);
        connect(m_timerNotifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            // Reading the expiration count clears the descriptor's readiness; otherwise the
            // notifier would keep firing. The read fails without blocking if the timer was set
            // anew after the notification was queued, and then no check runs.
            if (::read(m_timerFd, &expirations, sizeof expirations) > 0) automaticCheckDue();
        });
    }
    // A zero it_value would disarm the timer, so the delay is raised to at least one millisecond.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(delay, std::chrono::milliseconds(1)));
    itimerspec spec{};
    // The kernel wants tv_nsec below one second, hence the split: 1500 ms becomes 1 s and
    // 500,000,000 ns. The interval stays zero, so the timer fires once per arming.
    spec.it_value.tv_sec = static_cast<time_t>(nanoseconds.count() / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(nanoseconds.count() % 1'000'000'000);
    ::timerfd_settime(m_timerFd, 0, &spec, nullptr);
}

void AppUpdateService::automaticCheckDue() {
    if (m_timerFd >= 0) {
        // An all-zero value disarms the timer. After a wake the old deadline may still be pending
        // and would otherwise start a second check; runAutomaticCheck arms the timer again when
        // this one ends.
        const itimerspec disarmed{};
        ::timerfd_settime(m_timerFd, 0, &disarmed, nullptr);
    }
    runAutomaticCheck();
}

QCoro::Task<> AppUpdateService::runAutomaticCheck() {
    // Taken before the first suspension, because the service may be destroyed while the check is
    // awaited.
    QPointer<AppUpdateService> self(this);
    co_await checkForUpdates(false);
    // The period runs from the end of one check to the start of the next.
    if (self) self->armTimer(self->m_environment.checkPeriod);
}

QCoro::Task<> AppUpdateService::checkForUpdates(bool manual) {
    // A call made during a running check returns at once without an outcome. For the automatic
    // loop that still counts as a finished check, and a full period follows.
    if (m_isChecking || !isEnabled()) co_return;
    QPointer<AppUpdateService> self(this);
    // Set before the coroutine first suspends, so a second call on the GUI thread already meets
    // the guard above.
    assign(m_isChecking, true);
    ++m_checksStarted;
    if (manual) {
        assign(m_statusMessage, std::optional<QString>(L10n::shared().t(QStringLiteral("正在检查新版本…"))));
        assign(m_lastUpdateError, std::optional<QString>());
        assign(m_dismissedBanner, false);
    }
    const std::string feedURL = m_environment.settings.feedURL;
    struct Outcome {
        std::optional<AppcastRelease> release;
        // The failure text of a manual check.
        std::optional<QString> failure;
    };
    // Runs on a worker, so it captures a copy of the address and touches no member of the service.
    // Expected errors come back as an Outcome with its failure set; otherwise release is set,
    // which the code after the await relies on.
    auto fetch = [feedURL]() -> Outcome {
        http::Response response;
        try {
            response = http::send(update::feedRequest(feedURL));
        } catch (const TessaryError& error) {
            return {.failure = updatetexts::checkFailed(QString::fromStdString(error.description()))};
        }
        if (response.status < 200 || response.status > 299) return {.failure = updatetexts::checkUnavailable()};
        try {
            return {.release = update::decodeAppcastFeed(response.body)};
        } catch (const JsonDecodeError& error) {
            return {.failure = updatetexts::checkFailed(QString::fromStdString(error.description()))};
        }
    };
    const Outcome outcome = co_await onWorker(fetch);
    if (!self) co_return;

    std::optional<std::pair<QString, QString>> alert; // title, message
    bool warning = false;
    if (outcome.failure) {
        // A failed automatic check changes neither the status line nor an update found earlier;
        // the next period simply tries again.
        if (manual) {
            assign(m_statusMessage, outcome.failure);
            alert = {updatetexts::checkFailedTitle(), *outcome.failure};
            warning = true;
        }
    } else if (update::isNewerThanRunning(*outcome.release)) {
        const AppcastRelease release = *outcome.release;
        assign(m_availableUpdate, std::optional<AppcastRelease>(release));
        assign(m_dismissedBanner, false);
        const QString version = QString::fromStdString(release.version);
        if (stagedCopyExists(update::versionKey(release))) {
            assign(m_isReadyToRestart, true);
            assign(m_statusMessage, std::optional<QString>(updatetexts::checkReady(version)));
        } else if (!canDownload()) {
            // Nothing is downloaded without a key to check it; the install action opens the link.
            assign(m_isReadyToRestart, false);
            assign(m_statusMessage, std::optional<QString>(updatetexts::bannerAvailable(version)));
        } else {
            assign(m_isReadyToRestart, false);
            assign(m_statusMessage, std::optional<QString>(updatetexts::checkFound(version)));
            // Queued to the event loop so that this check finishes and clears m_isChecking before
            // the download begins. The release is captured by value, as the local is gone by then.
            QTimer::singleShot(0, this, [self, release] {
                if (self) self->downloadAndStageUpdate(release);
            });
        }
    } else {
        // The feed offers nothing newer, so an update found earlier is withdrawn along with its
        // restart offer and error.
        assign(m_availableUpdate, std::optional<AppcastRelease>());
        assign(m_isReadyToRestart, false);
        assign(m_lastUpdateError, std::optional<QString>());
        if (manual) {
            assign(m_statusMessage, std::optional<QString>(updatetexts::upToDate()));
            alert = {updatetexts::upToDateTitle(), updatetexts::upToDateMessage()};
        }
    }
    // m_isChecking is still true while the alert is open, so a check that falls due meanwhile
    // returns at the guard. The service may be gone once the alert is dismissed, hence the test of
    // self below.
    if (alert && m_environment.presentAlert) m_environment.presentAlert(alert->first, alert->second, warning);
    if (self) self->assign(self->m_isChecking, false);
}

} // namespace tessary
