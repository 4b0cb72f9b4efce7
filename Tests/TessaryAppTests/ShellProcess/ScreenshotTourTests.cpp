// The program started with TESSARY_SNAPSHOT_DIR: it takes the six pictures of its window (the demo
// mailboxes in an empty workspace) and ends by itself; with the privacy lock switched on it takes
// none, says why on standard error and ends with a failure status.
#include "Views/MainWindow/ScreenshotCapture.h"

#include "ProgramUnderTest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::program;

struct Ending {
    int exitCode = -1;
    QByteArray standardError;
};

Ending runTour(const QString& folder) {
    QProcess tour;
    QProcessEnvironment environment = testing::programEnvironment();
    environment.insert(QStringLiteral("TESSARY_SNAPSHOT_DIR"), folder);
    tour.setProcessEnvironment(environment);
    tour.setProcessChannelMode(QProcess::SeparateChannels);
    tour.start(program, {});
    if (!tour.waitForFinished(120000)) {
        tour.kill();
        tour.waitForFinished();
        return {};
    }
    return {tour.exitStatus() == QProcess::NormalExit ? tour.exitCode() : -1, tour.readAllStandardError()};
}

// The program's own preferences file (organisation and application "Tessary").
void setProgramPreference(const QString& key, const QVariant& value) {
    QSettings settings(QStringLiteral("Tessary"), QStringLiteral("Tessary"));
    settings.setValue(key, value);
    settings.sync();
}

TEST(ScreenshotTour, TakesTheSixPicturesAndEnds) {
    setProgramPreference(QStringLiteral("tessary.appLockEnabled"), false);
    setProgramPreference(QStringLiteral("tessary.autoSyncInterval"), 0);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("a/b/shots"));
    const Ending ending = runTour(folder);
    EXPECT_EQ(ending.exitCode, 0) << ending.standardError.toStdString();
    for (const char* file : screenshotCaptureFiles)
        EXPECT_FALSE(QImage(QDir(folder).filePath(QString::fromLatin1(file))).isNull()) << file;
}

TEST(ScreenshotTour, RefusesUnderThePrivacyLock) {
    setProgramPreference(QStringLiteral("tessary.appLockEnabled"), true);
    setProgramPreference(QStringLiteral("tessary.lockOnLaunch"), true);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("shots"));
    const Ending ending = runTour(folder);
    EXPECT_NE(ending.exitCode, 0);
    EXPECT_NE(ending.exitCode, -1); // it ended by itself
    const QString said = QString::fromUtf8(ending.standardError);
    EXPECT_TRUE(said.contains(QStringLiteral("privacy lock")) || said.contains(QStringLiteral("隐私锁")) ||
                said.contains(QStringLiteral("プライバシーロック")))
        << ending.standardError.toStdString();
    EXPECT_FALSE(QDir(folder).exists());
}

} // namespace
} // namespace tessary
