// Launch at login through the autostart folder: the Exec quoting, checked against the desktop's
// own launcher, and the entry written, rewritten and removed.
#include "QtTestSupport.h"
#include "TestSupport.h"

#include "Desktop/LaunchAtLoginService.h"
#include "Desktop/XdgAutostartEntry.h"
#include "Platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace tessary {
namespace {

using testing::TemporaryDirectory;

// The autostart entry is checked in two ways: its text is compared with literals, and a real
// launcher runs it to see which arguments arrive. Both draw on the table from execCases, whose
// literals this helper turns into the string lists the service and entry code take. The fixture
// tests then drive LaunchAtLoginService and read the entry file back from disk. They share one
// settings key and one entry path, so the key is cleared before and the file removed after each of
// them. The last test checks that starting hidden depends on the command line and not on the
// stored choice.
QStringList listOf(const std::vector<const char*>& texts) {
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// The first argument is the program. The launcher test swaps it for its own script and keeps the
// rest.
struct ExecCase {
    const char* situation;
    std::vector<const char*> arguments;
    const char* exec; // as written in the file
};

std::vector<ExecCase> execCases() {
    // Two layers of escaping add up in the expected text. Inside quotes a backslash goes before a
    // double quote, backtick, dollar or backslash, and the entry's string format then doubles
    // every backslash. One backslash thus becomes two and then four, and a quote gets two in front
    // of it. Tabs and line breaks belong to the outer layer alone and show a single backslash,
    // while a percent sign is doubled even in a bare word. The raw string with the x delimiter is
    // needed because "(z)" contains the sequence that would end a plain one.
    return {
        {"plain words stay bare", {"/usr/bin/tessary", "--minimized"}, "/usr/bin/tessary --minimized"},
        {"spaces", {"/opt/My Apps/tessary"}, R"("/opt/My Apps/tessary")"},
        {"double quotes", {R"(/opt/say "hi"/t)"}, R"("/opt/say \\"hi\\"/t")"},
        {"single quote", {"/opt/it's/t"}, R"("/opt/it's/t")"},
        {"backslashes", {R"(/opt/back\slash)"}, R"("/opt/back\\\\slash")"},
        {"percent, bare and quoted", {"/opt/t", "100%", "50% off"}, R"(/opt/t 100%% "50%% off")"},
        {"dollar", {"/opt/$HOME/t"}, R"("/opt/\\$HOME/t")"},
        {"backtick", {"/opt/`id`/t"}, R"("/opt/\\`id\\`/t")"},
        {"shell characters", {"/opt/t", "a;b", "x|y", "~", "#1", "(z)", "<in>", "*?", "&"},
         R"x(/opt/t "a;b" "x|y" "~" "#1" "(z)" "<in>" "*?" "&")x"},
        {"tab and line break", {"/opt/t", "a\tb", "c\nd"}, R"(/opt/t "a\tb" "c\nd")"},
        {"an empty argument", {"/opt/t", ""}, R"(/opt/t "")"},
        {"other characters stay", {"/opt/邮件/t=1", "ü"}, "/opt/邮件/t=1 ü"},
    };
}

TEST(AutostartExec, QuotedByTheDesktopEntryRules) {
    for (const auto& c : execCases()) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(XdgAutostartEntry::execValue(listOf(c.arguments)), QString::fromUtf8(c.exec));
    }
    // A control character such as the bell makes the whole value fail instead of being dropped, so
    // a program is never started with altered arguments.
    EXPECT_EQ(XdgAutostartEntry::execValue({QStringLiteral("/opt/t"), QStringLiteral("bell\a")}), std::nullopt);
}

// The desktop's launcher (GLib's, through gio) runs a script from an awkwardly named folder with
// the arguments of every case and must hand each one over unchanged.
TEST(AutostartExec, TheDesktopLauncherGetsTheArgumentsBack) {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    ASSERT_FALSE(gio.isEmpty()) << "gio (libglib2.0-bin) is needed to run desktop entries";
    TemporaryDirectory temporary;
    // GLib looks the program up before it undoes "%%", so the program's own path holds no "%".
    const std::filesystem::path folder = temporary / R"(My "odd" $dir `x` \y 'z')";
    std::filesystem::create_directory(folder);
    const std::filesystem::path script = folder / "record";
    // The script writes its own path and each argument followed by a NUL, as arguments here may be
    // empty or hold line breaks. It fills a side file and renames it, so the record appears only
    // when complete. Mode 0700 makes the script executable.
    files::atomicWrite(script, std::string_view("#!/bin/sh\n"
                                                "{ printf '%s\\0' \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; "
                                                "done; } > \"$RECORD.part\" && mv \"$RECORD.part\" \"$RECORD\"\n"),
                       0700);
    int run = 0;
    for (const auto& c : execCases()) {
        SCOPED_TRACE(c.situation);
        // The case's program is dropped and the script put in its place, so the script's awkward
        // path is quoted and checked in every run as well.
        QStringList arguments = listOf(c.arguments).mid(1);
        arguments.prepend(QString::fromStdString(script.string()));
        const auto contents = XdgAutostartEntry::contents(QStringLiteral("Record"), arguments);
        ASSERT_TRUE(contents);
        // Entry and record are numbered by run, so a record left by one case cannot end the wait
        // of the next.
        const std::filesystem::path entry = temporary / ("case" + std::to_string(++run) + ".desktop");
        files::atomicWrite(entry, contents->toStdString());
        const QString record = QString::fromStdString((temporary / ("record" + std::to_string(run))).string());

        QProcess launch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The record's path travels in the environment because an extra argument would change the
        // very list under test.
        environment.insert(QStringLiteral("RECORD"), record);
        launch.setProcessEnvironment(environment);
        launch.start(gio, {QStringLiteral("launch"), QString::fromStdString(entry.string())});
        ASSERT_TRUE(launch.waitForFinished(20000));
        ASSERT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
        // The launcher may exit before the program it started has finished, so its exit code alone
        // does not mean the record is there.
        ASSERT_TRUE(testing::waitUntil([&] { return QFile::exists(record); }));
        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray received = file.readAll();
        // Drops just the final NUL, which would otherwise yield an extra empty piece. An empty
        // last argument survives: path, NUL, NUL becomes path, NUL and splits into the path and
        // "".
        received.chop(1);
        QStringList got;
        for (const QByteArray& piece : received.split('\0'))
            got.append(QString::fromUtf8(piece));
        EXPECT_EQ(got, arguments);
    }
}

class LaunchAtLogin : public ::testing::Test {
protected:
    // Without a stored choice the service falls back to a minimized start, which the tests rely
    // on.
    void SetUp() override { QSettings().remove(QLatin1String(LaunchAtLoginService::launchMinimizedKey)); }
    // Removing a file that does not exist merely returns false, so tests that leave no entry need
    // no special case.
    void TearDown() override { QFile::remove(entryPath()); }

    // The variable is read on every call, so the path follows a test that changes it. It must be
    // set, or the path would begin at /autostart.
    static QString entryPath() {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/") +
               QLatin1String(LaunchAtLoginService::entryFileName);
    }
    // The value of `key` in the entry.
    static QString entryValue(const QByteArray& key) {
        // A file that cannot be opened gives a null string, the same as a missing key. The first
        // matching line wins whatever group it is in, and the text is returned with its quotes and
        // escapes intact.
        QFile file(entryPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith(key + '='))
                return QString::fromUtf8(line.mid(key.size() + 1));
        }
        return {};
    }
    static QString execLine() { return entryValue("Exec"); }
};

TEST_F(LaunchAtLogin, EnablingWritesTheEntryAndDisablingRemovesIt) {
    LaunchAtLoginService service(QStringLiteral("/opt/Tessary Mail/Tessary"));
    EXPECT_FALSE(service.isEnabled());
    EXPECT_TRUE(service.launchMinimized()); // no stored choice yet

    const auto enabled = service.setEnabled(true);
    EXPECT_EQ(enabled.isEnabled, true);
    EXPECT_TRUE(service.isEnabled());
    EXPECT_EQ(execLine(), QStringLiteral(R"("/opt/Tessary Mail/Tessary" --minimized)"));
    // The desktop shows the program's own icon for it, from the icon theme the install fills.
    EXPECT_EQ(entryValue("Icon"), QStringLiteral("com.tessary.Tessary"));

    // Switching the minimized start rewrites the entry and is remembered.
    service.setLaunchMinimized(false);
    EXPECT_EQ(execLine(), QStringLiteral(R"("/opt/Tessary Mail/Tessary")"));
    // A second service with another path sees the choice, so it lives in the settings and not in
    // the object.
    EXPECT_FALSE(LaunchAtLoginService(QStringLiteral("/x")).launchMinimized());

    const auto disabled = service.setEnabled(false);
    EXPECT_EQ(disabled.isEnabled, false);
    EXPECT_FALSE(service.isEnabled());
    EXPECT_FALSE(QFile::exists(entryPath()));
    // Disabling again has nothing to remove and still succeeds.
    EXPECT_EQ(service.setEnabled(false).isEnabled, false);

    // A change of the minimized start while disabled writes no entry.
    service.setLaunchMinimized(true);
    EXPECT_FALSE(QFile::exists(entryPath()));
}

TEST_F(LaunchAtLogin, FailuresAreReported) {
    // An empty program path leaves nothing to start, so enabling must fail with a description and
    // leave the service off.
    LaunchAtLoginService unresolved{QString()};
    const auto result = unresolved.setEnabled(true);
    EXPECT_FALSE(result.succeeded());
    EXPECT_FALSE(result.errorDescription.isEmpty());
    EXPECT_FALSE(unresolved.isEnabled());

    // The autostart folder cannot be made: a file stands where it should be.
    TemporaryDirectory config;
    // Set before the second service is built, and declared after the folder so that it is
    // destroyed first.
    testing::ScopedEnvironment home("XDG_CONFIG_HOME", config.path().string());
    files::atomicWrite(config / "autostart", std::string_view("not a folder"));
    LaunchAtLoginService service(QStringLiteral("/usr/bin/tessary"));
    const auto blocked = service.setEnabled(true);
    EXPECT_FALSE(blocked.succeeded());
    EXPECT_FALSE(blocked.errorDescription.isEmpty());
    EXPECT_FALSE(service.isEnabled());
}

TEST_F(LaunchAtLogin, AnEntryTheDesktopSwitchedOffCountsAsOff) {
    const struct {
        const char* situation;
        const char* lines;
        bool enabled;
    } cases[] = {
        {"hidden", "Hidden=true\n", false},
        {"switched off in the session settings", "X-GNOME-Autostart-enabled=false\n", false},
        {"hidden only in another group", "[Desktop Action x]\nHidden=true\n", true},
        {"explicitly on", "Hidden=false\nX-GNOME-Autostart-enabled=true\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const QString exec = QStringLiteral("/usr/bin/tessary");
        files::createDirectories(QFileInfo(entryPath()).path().toStdString());
        // The case's lines follow Exec and so belong to the main group, unless they open a group
        // of their own as the third case does. Keys in such a group must not count.
        files::atomicWrite(entryPath().toStdString(),
                           "[Desktop Entry]\nType=Application\nName=Tessary\nExec=" + exec.toStdString() + "\n" + c.lines);
        LaunchAtLoginService service(exec);
        EXPECT_EQ(service.isEnabled(), c.enabled);
        // Changing the minimized start does not switch a disabled entry back on.
        service.setLaunchMinimized(true);
        // Minimized is already the default here, so the call changes no choice and must still
        // rewrite an enabled entry. A switched-off entry keeps its Exec line untouched.
        EXPECT_EQ(execLine(), c.enabled ? exec + QStringLiteral(" --minimized") : exec);
        // Enabling explicitly does override the switch, whichever key had turned the entry off.
        EXPECT_EQ(service.setEnabled(true).isEnabled, true);
        EXPECT_TRUE(service.isEnabled());
    }
}

TEST(StartHidden, FollowsTheArgumentsAlone) {
    const struct {
        std::vector<const char*> arguments;
        bool hidden;
    } cases[] = {
        {{"Tessary"}, false},
        {{"Tessary", "--minimized"}, true},
        {{"Tessary", "--hidden"}, true},
        {{"Tessary", "mailto:anna@example.com"}, false},
        {{"Tessary", "--minimized=no"}, false},
    };
    // Stored as false to show that it has no say: --minimized still hides the window. The
    // fixture's SetUp clears the key again for its own tests. Arguments must match whole, so
    // "--minimized=no" does not count.
    QSettings().setValue(QLatin1String(LaunchAtLoginService::launchMinimizedKey), false);
    for (const auto& c : cases)
        EXPECT_EQ(LaunchAtLoginService::shouldStartHiddenOnBoot(listOf(c.arguments)), c.hidden)
            << listOf(c.arguments).join(u' ').toStdString();
}

} // namespace
} // namespace tessary
