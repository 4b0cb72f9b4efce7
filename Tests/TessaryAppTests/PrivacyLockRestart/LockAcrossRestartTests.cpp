// The built program, locked by the person and quit with Ctrl+Q, starts again under its lock with
// "lock at launch" off: the display shows the lock and nothing of the mail, exactly as the locked
// window did before the quit.
#include "../ShellProcess/ProgramUnderTest.h"
#include "../MailBodyCovers/ScreenPixels.h"

#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "Storage/MailStore.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing::differingPixels;
using testing::keepArtifact;
using testing::markerPixels;
using testing::program;
using testing::programEnvironment;
using testing::spinFor;
using testing::waitUntil;

// The program's own preferences file (organisation and application "Tessary").
void setProgramPreference(const QString& key, const QVariant& value) {
    QSettings settings(QStringLiteral("Tessary"), QStringLiteral("Tessary"));
    settings.setValue(key, value);
    settings.sync();
}

// The X id of the program's viewable main window, or empty.
QString mainWindowId() {
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    tree.waitForFinished(10000);
    static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"Tessary\": .* (\\d+)x(\\d+)\\+"));
    for (const QString& text : QString::fromUtf8(tree.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch() || match.captured(2).toInt() < 900) continue;
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), match.captured(1)});
        info.waitForFinished(10000);
        if (info.readAllStandardOutput().contains("Map State: IsViewable")) return match.captured(1);
    }
    return {};
}

// The whole display as `import -window root` takes it, kept as an artifact.
QImage display(const QString& name) {
    const QString path = keepArtifact(QImage(1, 1, QImage::Format_RGB32), name);
    QFile::remove(path);
    if (QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}) != 0)
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

bool xdotool(const QStringList& arguments) { return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0; }

class Program {
public:
    explicit Program(const QProcessEnvironment& environment) {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.setProcessEnvironment(environment);
        m_process.start(program, {});
    }
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

// Brings the window forward and sends it keys, as a person at the keyboard.
bool pressIn(const QString& window, const QString& keys) {
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) &&
           xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

// A mail whose body is one magenta block with a code, and whose subject names it.
MailMessage markerMail(const MailFolder& inbox) {
    MailMessage mail = testing::makeMessage(inbox, 1, "Your sign-in code 918273");
    mail.snippet = "YOUR CODE 918273";
    mail.htmlBody = "<div style=\"background:#ff00ff;color:#ffffff;font:bold 64px sans-serif;padding:48px;"
                    "min-height:3000px\">YOUR CODE 918273</div>";
    mail.isBodyLoaded = true;
    return mail;
}

TEST(PrivacyLockAcrossARestart, ALockInForceAtQuitIsInForceAtTheNextStart) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    {
        MailStore store(std::filesystem::path(data.path().toStdString()) / "tessary.sqlite");
        const MailAccount account = testing::makeAccount(1);
        const MailFolder inbox = testing::makeFolder(account, "INBOX", FolderRole::inbox);
        store.upsertAccount(account);
        store.upsertFolders({inbox});
        store.upsertMessage(markerMail(inbox));
    }
    QSettings(QStringLiteral("Tessary"), QStringLiteral("Tessary")).remove(QStringLiteral("tessary.privacyLockInForce"));
    setProgramPreference(QStringLiteral("tessary.appLockEnabled"), true);
    setProgramPreference(QStringLiteral("tessary.lockOnLaunch"), false);
    setProgramPreference(QStringLiteral("tessary.autoSyncInterval"), 0);
    setProgramPreference(QStringLiteral("tessary.enableIMAPIdlePush"), false);
    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("TESSARY_STORAGE_DIR"), data.path());

    QImage lockedBeforeQuit;
    {
        Program first(environment);
        QString window;
        ASSERT_TRUE(waitUntil([&] { return !(window = mainWindowId()).isEmpty(); }, 60s));
        spinFor(2s);
        // The mail is on the screen: the list names it.
        const QImage unlocked = display(QStringLiteral("lock-restart-1-unlocked"));
        // Lock now (Ctrl+Meta+L), then quit (Ctrl+Q).
        ASSERT_TRUE(pressIn(window, QStringLiteral("ctrl+super+l")));
        spinFor(1500ms);
        lockedBeforeQuit = display(QStringLiteral("lock-restart-2-locked-before-quit"));
        ASSERT_GT(differingPixels(unlocked, lockedBeforeQuit, lockedBeforeQuit.rect()), 10000) << "the lock did not come on";
        ASSERT_TRUE(pressIn(window, QStringLiteral("ctrl+q")));
        ASSERT_TRUE(first.process().waitForFinished(30000)) << "Ctrl+Q did not end the program";
        EXPECT_EQ(first.process().exitCode(), 0);
    }
    ASSERT_FALSE(lockedBeforeQuit.isNull());

    Program second(environment);
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = mainWindowId()).isEmpty(); }, 60s));
    spinFor(3s);
    const QImage afterStart = display(QStringLiteral("lock-restart-3-next-start"));
    EXPECT_EQ(markerPixels(afterStart, afterStart.rect(), 8), 0);
    // The same lock as before the quit, showing as little of the mail as it did.
    const int differing = differingPixels(lockedBeforeQuit, afterStart, afterStart.rect(), 24);
    EXPECT_LT(differing, afterStart.width() * afterStart.height() / 200) << "the window after the start is not the locked one";
}

} // namespace
} // namespace tessary
