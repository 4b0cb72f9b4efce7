// The entry of the application's test programs: one QApplication for the whole run (a
// QGuiApplication for suites that link no widget), and a private desktop: its own home, settings,
// data and cache folders, so no test reads or writes the user's own, and no default application
// installed on this machine answers a test's question for one. Each test gets a desktop of its
// own, fresh settings included, so that the tests of a program run in one process as they do one
// per process.
#ifdef TESSARY_TEST_WITHOUT_WIDGETS
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

// The web engine frees some of its own objects through a sized delete of another type
// (~WebContentsAdapter), inside the engine's library; this runtime's suppression files cannot name
// that kind of report, so the application's programs, which start the engine, skip that one check.
// The library's suites keep it.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// Keeps every library loaded so far mapped to the end of the process, so that the leak check at
// exit names the module of each frame: the GL driver behind the web engine's shared context is
// otherwise unloaded with the application, and its one-time allocations would be reported without
// a name to suppress them by (Tests/Sanitizers/lsan.supp).
void keepLoadedLibrariesForTheLeakReport() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            if (info->dlpi_name && *info->dlpi_name) static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace
#endif

namespace {

void setPath(const char* name, const QString& path) { ::setenv(name, QFile::encodeName(path).constData(), 1); }

// The system's data folders as a test sees them: everything they hold (the MIME database, icons,
// schemas) but their `applications`, where the desktop entries, mimeinfo.cache and mimeapps.list
// that name this machine's default applications live, and their `fonts`: fontconfig reads the
// system's fonts by their own path already, and a mirror of them under a fresh folder would be
// scanned again by every test process and leave a cache file per font folder in the system's cache.
QString dataFoldersWithoutApplications(const QString& root) {
    QString original = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS"));
    if (original.isEmpty()) original = QStringLiteral("/usr/local/share:/usr/share");
    QStringList mirrors;
    for (const QString& folder : original.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString mirror = root + QStringLiteral("/%1").arg(mirrors.size());
        QDir().mkpath(mirror);
        const auto entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries)
            if (entry.fileName() != QLatin1String("applications") && entry.fileName() != QLatin1String("fonts"))
                QFile::link(entry.absoluteFilePath(), mirror + QLatin1Char('/') + entry.fileName());
        mirrors << mirror;
    }
    return mirrors.join(QLatin1Char(':'));
}

// A home and XDG folders under `root`, with a mimeapps.list that names no default application; false
// when they cannot be made. The configuration folder only with `withConfiguration`: Qt keeps the
// settings file where it first found it, and programs a test starts read theirs from
// XDG_CONFIG_HOME, so the process keeps one.
bool makePrivateHome(const QString& root, bool withConfiguration) {
    if (!QDir().mkpath(root)) return false;
    setPath("HOME", root);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        if (!withConfiguration && std::string_view(name) == "XDG_CONFIG_HOME") continue;
        const QString path = root + QLatin1Char('/') + QString::fromLatin1(name);
        if (!QDir().mkpath(path)) return false;
        setPath(name, path);
    }
    QFile defaults(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/mimeapps.list"));
    if (!defaults.open(QIODevice::WriteOnly) || defaults.write("[Default Applications]\n") < 0) return false;
    defaults.close();
    ::unsetenv("TESSARY_STORAGE_DIR");
    return true;
}

// Before each test: a home of its own (its data folder, vault and database among them), no
// settings and no default application, as a process of its own would start with. The folders of
// earlier tests stay until the end, for work they left running.
class PrivateHomePerTest : public ::testing::EmptyTestEventListener {
public:
    explicit PrivateHomePerTest(QString root) : m_root(std::move(root)) {}
    void OnTestStart(const ::testing::TestInfo&) override {
        if (!makePrivateHome(m_root + QStringLiteral("/test-%1").arg(++m_count), false)) std::abort();
        QSettings settings;
        settings.clear();
        settings.sync();
    }

private:
    QString m_root;
    int m_count = 0;
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 2;
    if (!makePrivateHome(home.path(), true)) return 2;
    // The desktop's defaults come only from the test's own mimeapps.list and the desktop entries a
    // test writes into its XDG_DATA_HOME: no system configuration folder, and the system data
    // folders without their applications.
    const QString configFolders = home.filePath(QStringLiteral("XDG_CONFIG_DIRS"));
    QDir().mkpath(configFolders);
    setPath("XDG_CONFIG_DIRS", configFolders);
    setPath("XDG_DATA_DIRS", dataFoldersWithoutApplications(home.filePath(QStringLiteral("XDG_DATA_DIRS"))));
    // xdg-mime and xdg-open ask the running desktop's own tools when they recognise one, and
    // xdg-open falls back to $BROWSER.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "XDG_MENU_PREFIX",
                             "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                             "MATE_DESKTOP_SESSION_ID", "BROWSER"})
        ::unsetenv(name);
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setPath("XDG_RUNTIME_DIR", runtime);
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The mail web view's module is built beside the programs, not beside the suites.
    ::setenv("TESSARY_MAIL_WEB_VIEW_MODULE", TESSARY_BINARY_DIR "/bin/libTessaryMailWebView.so", 0);
#if defined(__SANITIZE_ADDRESS__)
    // The application programs the tests start run the web engine too.
    const QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS",
             (sanitizerOptions.isEmpty() ? QByteArray() : sanitizerOptions + ':') + "new_delete_type_mismatch=0", 1);
#endif

#ifdef TESSARY_TEST_SYSTEM_LANGUAGE
    // The system language the suite's tests expect, whatever the machine's locale: Qt reads the
    // system's languages when the application starts, LANGUAGE before LC_ALL and LANG.
    ::setenv("LANGUAGE", TESSARY_TEST_SYSTEM_LANGUAGE, 1);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("TessaryTests"));
    TestApplication::setApplicationName(QStringLiteral("Tessary"));
    ::testing::UnitTest::GetInstance()->listeners().Append(new PrivateHomePerTest(home.filePath(QStringLiteral("tests"))));
    const int result = RUN_ALL_TESTS();
    // Work a test cancelled winds down as in the running application: a cancelled sleep ends on a
    // later turn of the event loop, where its coroutine returns and frees its frame.
    QEventLoop windDown;
    QTimer::singleShot(std::chrono::milliseconds(50), &windDown, &QEventLoop::quit);
    windDown.exec();
#if defined(__SANITIZE_ADDRESS__)
    keepLoadedLibrariesForTheLeakReport();
#endif
    return result;
}
