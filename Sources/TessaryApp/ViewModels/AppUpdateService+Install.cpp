// The update service's download, verification and staging of a release, and its install: the apply
// script that swaps the install folder while the application is gone, or the manual path.
#include "ViewModels/AppUpdateService.h"

#include "Platform/Cancellation.h"
#include "Platform/Files.h"
#include "Update/UpdateError.h"
#include "ViewModels/AppUpdateTexts.h"
#include "ViewModels/ViewModelTasks.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace tessary {
namespace {

namespace fs = std::filesystem;

// `extractFailed` covers a package tar cannot unpack or whose layout is not as expected. File
// system errors leave `unpack` as exceptions instead, and the staging run handles the two
// differently.
enum class StageResult { success, extractFailed };

// Moves `from` to `to`, copying where the two lie on different file systems.
void moveFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return;
    // Only a move across file systems is worth retrying as a copy; any other error goes to the
    // caller.
    if (error != std::errc::cross_device_link) throw std::system_error(error);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // The source goes last: a copy that fails throws before this line and leaves the download
    // where it was.
    fs::remove(from);
}

// Only the two listed folders are searched, not PATH. If neither has tar, the fixed path simply
// fails to start, which `unpack` reports as `extractFailed`.
QString tarProgram() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("tar"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    return found.isEmpty() ? QStringLiteral("/usr/bin/tar") : found;
}

// Unpacks the verified package beside `app` and moves its one top-level folder (Tessary-<version>/,
// as `make package` lays it out) to `app`: tar from an argument list, never a shell. The folder
// must be an install folder: bin/Tessary and the marker.
StageResult unpack(const fs::path& package, const fs::path& app) {
    // `concat` extends the last name, so `app` "x" gives a sibling "x.unpacking", not a child.
    // Being in the same parent folder lets the final rename stay on one file system.
    const fs::path unpacked = fs::path(app).concat(".unpacking");
    std::error_code ignored;
    // A run that was cut short may have left this folder behind, and old entries would break the
    // single-entry check below.
    fs::remove_all(unpacked, ignored);
    fs::create_directory(unpacked);
    // Removes the scratch folder on every way out, exceptions included. It is declared before
    // `tar`, so it is destroyed after it, and it uses the error code form because a destructor
    // must not throw.
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{unpacked};
    QProcess tar;
    // With no pipes attached, tar can neither wait for input nor stall on output that nobody
    // reads.
    tar.setStandardInputFile(QProcess::nullDevice());
    tar.setStandardOutputFile(QProcess::nullDevice());
    tar.setStandardErrorFile(QProcess::nullDevice());
    // `--no-same-owner` gives the unpacked files to the user running tar, which matters when that
    // is root, where tar would otherwise restore the owners recorded in the archive.
    tar.start(tarProgram(), {QStringLiteral("-x"), QStringLiteral("-z"), QStringLiteral("--no-same-owner"), QStringLiteral("-f"),
                             QString::fromStdString(package.string()), QStringLiteral("-C"),
                             QString::fromStdString(unpacked.string())});
    // The limit is 600000 ms, ten minutes. `exitStatus` is asked before `exitCode` because the
    // code means nothing after a crash.
    if (!tar.waitForFinished(10 * 60 * 1000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        // After a timeout tar is still running; it must be gone before `cleanup` deletes the
        // folder it writes to. If it has already ended, both calls do nothing.
        tar.kill();
        tar.waitForFinished();
        return StageResult::extractFailed;
    }
    // Exactly one entry, a folder (not a link to one elsewhere).
    fs::directory_iterator entries(unpacked);
    if (entries == fs::directory_iterator()) return StageResult::extractFailed;
    const fs::directory_entry top = *entries;
    // Advancing to anything but the end means a second entry. The link test is needed besides
    // `is_directory`, which follows links and would accept one that points at a folder.
    if (++entries != fs::directory_iterator() || top.is_symlink() || !top.is_directory()) return StageResult::extractFailed;
    const fs::path folder = top.path();
    const bool complete = fs::is_regular_file(folder / "bin" / "Tessary", ignored) &&
                          fs::exists(folder / AppUpdateService::installMarker, ignored);
    if (!complete) return StageResult::extractFailed;
    // The rename comes after all checks, so `app` appears under its final name only once it is
    // complete.
    fs::rename(folder, app);
    return StageResult::success;
}

QString describe(const std::exception& error) {
    if (const auto* own = dynamic_cast<const TessaryError*>(&error)) return QString::fromStdString(own->description());
    return QString::fromLocal8Bit(error.what());
}

// The text of a refusal or failure of update::downloadVerifiedPackage.
QString failureText(const UpdateError& error) {
    // Kinds that call for the same message share a text. A kind without a case here falls through
    // to the general text with the error's own description.
    switch (error.kind()) {
    case UpdateError::Kind::insecureURL:
    case UpdateError::Kind::versionRefused: return updatetexts::urlRefused();
    case UpdateError::Kind::digestMissing: return updatetexts::digestMissing();
    case UpdateError::Kind::noPublicKey:
    case UpdateError::Kind::signatureMissing:
    case UpdateError::Kind::signatureInvalid: return updatetexts::signatureFailed();
    case UpdateError::Kind::httpStatus: return updatetexts::httpStatus(error.status());
    case UpdateError::Kind::digestMismatch: return updatetexts::digestMismatch();
    }
    return updatetexts::otherFailure(QString::fromStdString(error.description()));
}

// An unset path and one that cannot be examined both count as missing; the error code form keeps
// the check from throwing.
bool pathExists(const std::optional<QString>& path) {
    std::error_code ignored;
    return path && fs::exists(path->toStdString(), ignored);
}

} // namespace

// The shared failure exit of `downloadAndStageUpdate`. `clearStaged` makes the service forget the
// staged copy, but removes no files; without it, an earlier copy stays on record.
// `m_isDownloading` is released last, when the other fields already hold their final values.
void AppUpdateService::failStaging(const QString& text, bool clearStaged) {
    assign(m_updateStage, QString());
    assign(m_downloadProgress, 0.0);
    assign(m_isReadyToRestart, false);
    if (clearStaged) {
        assign(m_stagedAppPath, std::optional<QString>());
        assign(m_stagedPackagePath, std::optional<QString>());
        assign(m_stagedVersionKey, std::optional<std::string>());
    }
    assign(m_lastUpdateError, std::optional<QString>(text));
    assign(m_statusMessage, std::optional<QString>(text));
    assign(m_isDownloading, false);
}

// Runs in two worker steps, download with verification and then staging, with the state changed
// only between them. Returns true when a copy for this release is staged, whether it was already
// there or has just been made.
QCoro::Task<bool> AppUpdateService::downloadAndStageUpdate(AppcastRelease release) {
    // Nothing suspends between this test and the line that sets the flag, so two calls on the same
    // thread cannot both start a download.
    if (m_isDownloading) co_return false;
    QPointer<AppUpdateService> self(this);
    // Refusals that need no network; the signature is checked on the worker, before any byte.
    const auto url = http::parseURL(release.downloadUrl);
    // The version is checked as well as the URL because it later becomes part of the file names in
    // the staging folder.
    if (!url || url->scheme != "https" || !update::isPlainVersionName(release.version)) {
        failStaging(updatetexts::urlRefused(), false);
        co_return false;
    }
    if (update::expectedDigest(release).empty()) {
        failStaging(updatetexts::digestMissing(), false);
        co_return false;
    }
    const std::string versionKey = update::versionKey(release);
    // A copy already staged under this key is reused without touching the network, and an earlier
    // error is cleared.
    if (stagedCopyExists(versionKey)) {
        assign(m_isReadyToRestart, true);
        assign(m_lastUpdateError, std::optional<QString>());
        co_return true;
    }

    assign(m_isDownloading, true);
    assign(m_downloadProgress, 0.0);
    assign(m_downloadedBytes, std::int64_t{0});
    assign(m_totalBytes, std::int64_t{0});
    assign(m_updateStage, QStringLiteral("downloading"));
    assign(m_lastUpdateError, std::optional<QString>());
    const QString version = QString::fromStdString(release.version);

    const std::string publicKey = m_environment.settings.publicKey;
    auto onProgress = [self, version](std::int64_t written, std::int64_t expected) {
        // The callback is called from the download on the worker, so the update is queued to the
        // service's own thread, where the fields are otherwise changed.
        QMetaObject::invokeMethod(
            self.data(),
            [self, version, written, expected] {
                // Reports that arrive after the run left the download are dropped.
                if (!self || !self->m_isDownloading || self->m_updateStage != u"downloading") return;
                self->assign(self->m_downloadedBytes, written);
                self->assign(self->m_totalBytes, expected);
                // The download fills the bar up to 0.92 and leaves the rest to the later stages
                // (0.94, 0.97, 1.0). For example, 50 of 100 bytes give 0.5 * 0.92 = 0.46. With an
                // unknown total the bar stays put, and the cap holds if more arrives than was
                // announced.
                if (expected > 0) self->assign(self->m_downloadProgress, std::min(double(written) / double(expected) * 0.92, 0.92));
                self->assign(self->m_statusMessage,
                             std::optional<QString>(updatetexts::downloading(version, self->formattedProgressDetail())));
            },
            Qt::QueuedConnection);
    };
    // Either `package` or `failure` is set, never both.
    struct Downloaded {
        std::optional<update::VerifiedPackage> package;
        std::optional<QString> failure;
        bool clearStaged = false;
    };
    // Captures copies and a stop token rather than `this`, so the worker does not depend on the
    // service still existing.
    auto download = [release, publicKey, onProgress, stop = m_stop.get_token()]() -> Downloaded {
        const fs::path folder = files::makeUniqueTemporaryDirectory("tessary-dl");
        try {
            return {.package = update::downloadVerifiedPackage(release, publicKey, folder,
                                                                    {.onProgress = onProgress, .stop = stop})};
        } catch (const UpdateError& error) {
            std::error_code ignored;
            // On failure the temporary folder goes at once. On success it stays, since the staging
            // step still has to take the package out of it.
            fs::remove_all(folder, ignored);
            // Of the download failures, only a digest mismatch also makes the service forget what
            // was staged before.
            return {.failure = failureText(error), .clearStaged = error.kind() == UpdateError::Kind::digestMismatch};
        } catch (const std::exception& error) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            return {.failure = updatetexts::otherFailure(describe(error))};
        }
    };
    const Downloaded downloaded = co_await onWorker(download);
    // The service may have been destroyed while the worker ran, so no member may be touched before
    // this test; the same holds after each wait below.
    if (!self) co_return false;
    if (downloaded.failure) {
        failStaging(*downloaded.failure, downloaded.clearStaged);
        co_return false;
    }
    // The digest was taken as the bytes streamed in and matched the signed one.
    assign(m_updateStage, QStringLiteral("verifying"));
    assign(m_downloadProgress, 0.94);
    assign(m_statusMessage, std::optional<QString>(updatetexts::verifying()));
    assign(m_updateStage, QStringLiteral("extracting"));
    assign(m_downloadProgress, 0.97);
    assign(m_statusMessage, std::optional<QString>(updatetexts::extracting()));

    // Folder, name and file are taken out as plain values here so that the staging step needs
    // nothing from the service.
    const fs::path folder = stagingFolder().toStdString();
    const std::string name = update::stagedName(release.version);
    const fs::path downloadedFile = downloaded.package->file;
    // `failure` carries the text of an exception; `result` tells whether the package could be
    // unpacked. One of the two is set.
    struct Staged {
        std::optional<StageResult> result;
        std::optional<QString> failure;
    };
    auto stage = [folder, name, downloadedFile]() -> Staged {
        const fs::path package = folder / (name + ".tar.gz");
        const fs::path app = folder / name;
        try {
            fs::create_directories(folder);
            std::error_code ignored;
            fs::remove(package, ignored);
            moveFile(downloadedFile, package);
            // Removes the temporary folder only if it is empty, which the move should have made
            // it; otherwise it stays and the error is ignored.
            fs::remove(downloadedFile.parent_path(), ignored);
            // `unpack` ends with a rename to this name, which would fail on a folder that still
            // has files in it.
            fs::remove_all(app, ignored);
        } catch (const std::exception& error) {
            return {.failure = updatetexts::otherFailure(describe(error))};
        }
        try {
            const StageResult result = unpack(package, app);
            if (result != StageResult::success) {
                std::error_code ignored;
                // A package that does not unpack is deleted along with any result, so the next
                // attempt downloads afresh.
                fs::remove_all(app, ignored);
                fs::remove(package, ignored);
            }
            return {.result = result};
        } catch (const std::exception& error) {
            return {.failure = updatetexts::otherFailure(describe(error))};
        }
    };
    const Staged staged = co_await onWorker(stage);
    if (!self) co_return false;
    if (staged.failure) {
        failStaging(*staged.failure, false);
        co_return false;
    }
    if (*staged.result != StageResult::success) {
        // The staging step has just deleted the files of this name, so the record of a staged copy
        // is dropped as well.
        failStaging(updatetexts::unpackFailed(), true);
        co_return false;
    }
    // The paths are put together from the same folder and name the worker used, and are recorded
    // only now that both the package and the unpacked folder are in place.
    assign(m_stagedPackagePath, std::optional<QString>(QString::fromStdString((folder / (name + ".tar.gz")).string())));
    assign(m_stagedAppPath, std::optional<QString>(QString::fromStdString((folder / name).string())));
    assign(m_stagedVersionKey, std::optional<std::string>(versionKey));
    assign(m_downloadProgress, 1.0);
    assign(m_updateStage, QStringLiteral("ready"));
    assign(m_isReadyToRestart, true);
    assign(m_lastUpdateError, std::optional<QString>());
    assign(m_statusMessage, std::optional<QString>(updatetexts::stagedReady(version)));
    assign(m_isDownloading, false);
    co_return true;
}

// Finds the folder the apply script may replace, or none when the update has to be put in place by
// hand. For example, /opt/Tessary/bin/Tessary gives /opt/Tessary, provided the marker is there and
// /opt is writable.
std::optional<QString> AppUpdateService::inPlaceInstallFolder(const QString& executable) {
    const QFileInfo program(executable);
    if (program.fileName() != u"Tessary") return std::nullopt;
    const QDir bin = program.absoluteDir();
    if (bin.dirName() != u"bin") return std::nullopt;
    // `cleanPath` resolves the ".." in the text alone: /usr/bin becomes /usr, which the list below
    // refuses, and /bin becomes the root, refused too.
    const QString install = QDir::cleanPath(bin.absolutePath() + QStringLiteral("/.."));
    // The system's own folders belong to its package manager, marker or not.
    for (const QString& system : {QStringLiteral("/usr"), QStringLiteral("/usr/local"), QStringLiteral("/")})
        if (install == system) return std::nullopt;
    if (!QFileInfo::exists(install + u'/' + QString::fromLatin1(installMarker))) return std::nullopt;
    const QString parent = QFileInfo(install).absolutePath();
    // The parent must be writable, not just the folder itself, because the script creates the new
    // and backup folders beside it and renames it.
    if (::access(QFile::encodeName(parent).constData(), W_OK) != 0) return std::nullopt;
    return install;
}

// `kill -0` only asks whether the process exists; 75 rounds of 0.2 s make the 15 s. If it still
// runs, the script ends without changing or starting anything. The slow copy comes before the
// first rename, so the install folder is missing only between two renames. `mv -T` takes the
// target as the exact name instead of moving into a folder that exists. `finish` deletes the
// script and then its folder, which must be empty by then.
QString AppUpdateService::applyScript() {
    // Waits at most 15 s for the application to end, then swaps in the new folder beside the old
    // one (renames within one folder) and starts it in a session of its own. Whatever fails after
    // the application has gone, the old folder is put back and started again.
    return QStringLiteral(R"(#!/bin/sh
PID="$1"
STAGED="$2"
TARGET="$3"
PACKAGE="$4"
STAGE_LOCAL="${TARGET}.tessary-new"
BACKUP="${TARGET}.tessary-backup"
finish() {
  rm -f "$0"
  rmdir "${0%/*}" 2>/dev/null
  exit "$1"
}
relaunch() {
  setsid "$TARGET/bin/Tessary" </dev/null >/dev/null 2>&1 &
}
i=0
while kill -0 "$PID" 2>/dev/null && [ $i -lt 75 ]; do
  sleep 0.2
  i=$((i + 1))
done
if kill -0 "$PID" 2>/dev/null; then
  finish 1
fi
rm -rf "$STAGE_LOCAL" "$BACKUP"
if ! cp -a "$STAGED" "$STAGE_LOCAL"; then
  rm -rf "$STAGE_LOCAL"
  relaunch
  finish 1
fi
if mv -T "$TARGET" "$BACKUP"; then
  if mv -T "$STAGE_LOCAL" "$TARGET"; then
    rm -rf "$BACKUP" "$STAGED"
    if [ -n "$PACKAGE" ]; then rm -f "$PACKAGE"; fi
  else
    rm -rf "$TARGET"
    mv -T "$BACKUP" "$TARGET"
    rm -rf "$STAGE_LOCAL"
    relaunch
    finish 1
  fi
else
  rm -rf "$STAGE_LOCAL"
  relaunch
  finish 1
fi
relaunch
finish 0
)");
}

// Takes one of three ways: the browser when this build may not download, the opened staged folder
// when the install cannot be replaced in place, or the apply script. The first two leave the
// application running.
QCoro::Task<> AppUpdateService::downloadAndInstallUpdate() {
    if (!m_availableUpdate || m_isApplyingUpdate) co_return;
    QPointer<AppUpdateService> self(this);
    // A copy, because `m_availableUpdate` may change while the download is awaited.
    const AppcastRelease release = *m_availableUpdate;
    if (!canDownload()) {
        // Nothing unchecked runs here: the person downloads the release in the browser.
        const auto url = http::parseURL(release.downloadUrl);
        if (!url || url->scheme != "https") {
            assign(m_lastUpdateError, std::optional<QString>(updatetexts::urlRefused()));
            assign(m_statusMessage, std::optional<QString>(updatetexts::urlRefused()));
            co_return;
        }
        if (m_environment.openURL) m_environment.openURL(QUrl(QString::fromStdString(release.downloadUrl)));
        assign(m_statusMessage, std::optional<QString>(updatetexts::openedInBrowser()));
        co_return;
    }
    if (!stagedCopyExists(update::versionKey(release))) {
        const bool staged = co_await downloadAndStageUpdate(release);
        if (!self || !staged) co_return;
    }
    // The recorded path is checked on disk before use; past this point it is dereferenced without
    // another test.
    if (!pathExists(m_stagedAppPath)) {
        assign(m_lastUpdateError, std::optional<QString>(updatetexts::stagedMissing()));
        assign(m_statusMessage, std::optional<QString>(updatetexts::stagedMissing()));
        assign(m_isReadyToRestart, false);
        co_return;
    }
    // Asked again because another call may have begun the install while this one was waiting for
    // its download.
    if (m_isApplyingUpdate) co_return;
    const std::optional<QString> install = inPlaceInstallFolder(m_environment.runningExecutable);
    if (!install) {
        // The verified folder, for the person to put in place; its package lies beside it.
        if (m_environment.openURL) m_environment.openURL(QUrl::fromLocalFile(*m_stagedAppPath));
        assign(m_statusMessage, std::optional<QString>(updatetexts::openingPackageFolder()));
        co_return;
    }
    installInPlace(*install);
}

// Writes the script, starts it detached and then asks the application to quit, in that order,
// since the script waits for this process to end. `m_isApplyingUpdate` stays set on success, which
// keeps a second install out, and is reset only on failure.
void AppUpdateService::installInPlace(const QString& installFolder) {
    assign(m_isApplyingUpdate, true);
    assign(m_lastUpdateError, std::optional<QString>());
    assign(m_statusMessage, std::optional<QString>(updatetexts::applying()));
    const QString pid = QString::number(m_environment.processId);
    QString failure;
    try {
        // A private folder: nobody else can swap the script between writing and running it.
        const fs::path folder = files::makeUniqueTemporaryDirectory("tessary-apply");
        const std::string name = "tessary-apply-update-" + pid.toStdString() + ".sh";
        files::writeNewFile(folder, name, applyScript().toStdString(), 0755);
        const QString script = QString::fromStdString((folder / name).string());
        QProcess process;
        process.setProgram(QStringLiteral("/bin/sh"));
        // The order must match the script's PID, STAGED, TARGET and PACKAGE. Paths travel as
        // arguments rather than inside the script text, so spaces in them need no quoting here. An
        // empty package makes the script skip its deletion.
        process.setArguments({script, pid, *m_stagedAppPath, installFolder, m_stagedPackagePath.value_or(QString())});
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        // Detached, because the script has to outlive this process; a child started normally would
        // be killed when `process` is destroyed.
        if (!process.startDetached())
            failure = process.errorString();
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    // An empty text stands for success. On failure the application keeps running and the update
    // can be tried again.
    if (!failure.isEmpty()) {
        assign(m_isApplyingUpdate, false);
        assign(m_lastUpdateError, std::optional<QString>(updatetexts::launchFailed(failure)));
        assign(m_statusMessage, std::optional<QString>(updatetexts::launchFailed(failure)));
        return;
    }
    // The script gives up after about 15 s, so the quit request follows as soon as it has started.
    if (onRequestQuit) onRequestQuit();
}

} // namespace tessary
