// Releases as the update service meets them: install-folder tarballs made with tar at test time,
// whose bin/Tessary records its version and process id when started, published on the update rig
// with a feed and signed with the test key; a throwaway install folder; and a stand-in for the
// running application, a child process that the quit request ends.
#pragma once

#include "Models/TessaryVersion.h"
#include "Platform/Crypto.h"
#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Uuid.h"
#include "Update/UpdatePackage.h"
#include "ViewModels/AppUpdateService.h"

#include "QtTestSupport.h"
#include "TestSupport.h"
#include "UpdateRig.h"
#include "UpdateSigning.h"

#include <QDesktopServices>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessary::testing {

namespace fs = std::filesystem;

inline constexpr const char* newerVersion = "99.1.0";

// An install folder: bin/Tessary (a script that writes "<version> <pid>" to `launchLog` and then
// stays up), the marker and a resource. Without `complete` the program is left out.
inline void writeInstallFolder(const fs::path& folder, const std::string& version, const fs::path& launchLog,
                               bool complete = true) {
    fs::create_directories(folder / "bin");
    fs::create_directories(folder / "share" / "tessary");
    files::writeNewFile(folder / "share" / "tessary", "version.txt", version + "\n");
    files::writeNewFile(folder, AppUpdateService::installMarker, "");
    if (complete)
        files::writeNewFile(folder / "bin", "Tessary",
                            "#!/bin/sh\necho \"" + version + " $$\" >> '" + launchLog.string() + "'\nexec sleep 30\n", 0755);
}

// How a package lays out its install folder.
enum class PackageLayout {
    // One top-level folder Tessary-<version>/, as `make package` lays it out.
    versionFolder,
    // The folder's contents at the top of the tarball, with no folder of their own.
    contentsAtTop,
    // Two top-level folders, the install folder and another.
    twoFolders,
};

// The tarball of such a folder.
inline std::string installTarball(const fs::path& work, const std::string& version, const fs::path& launchLog,
                                  bool complete = true, PackageLayout layout = PackageLayout::versionFolder) {
    const std::string name = "package-" + Uuid::random().string();
    const fs::path parent = work / name;
    // A version that cannot name a file (a refused release) still gets a package.
    const fs::path folder = parent / ("Tessary-" + (update::isPlainVersionName(version) ? version : std::string("refused")));
    writeInstallFolder(folder, version, launchLog, complete);
    const fs::path tarball = work / (name + ".tar.gz");
    std::vector<std::string> command{"/usr/bin/tar", "-czf", tarball.string()};
    switch (layout) {
    case PackageLayout::versionFolder:
        command.insert(command.end(), {"-C", parent.string(), folder.filename().string()});
        break;
    case PackageLayout::contentsAtTop:
        command.insert(command.end(), {"-C", folder.string(), "."});
        break;
    case PackageLayout::twoFolders:
        fs::create_directories(parent / "extra");
        command.insert(command.end(), {"-C", parent.string(), folder.filename().string(), "extra"});
        break;
    }
    EXPECT_EQ(runProgram(command), 0);
    return files::readFile(tarball).value_or("");
}

// A feed document whose "linux" entry is `release`.
inline std::string feedDocument(const AppcastRelease& release) {
    auto entry = [&] {
        Json object = {{"version", release.version}, {"downloadUrl", release.downloadUrl}};
        if (release.build) object["build"] = *release.build;
        if (release.sha256) object["sha256"] = *release.sha256;
        if (release.notes) object["notes"] = *release.notes;
        if (release.signature) object["signature"] = *release.signature;
        return object;
    };
    Json feed = entry();
    feed["linux"] = entry();
    return feed.dump();
}

// A package and its feed on the rig.
struct PublishedRelease {
    AppcastRelease release;
    std::string packagePath;
    std::string feedURL;
};

struct ReleaseOptions {
    std::string version = newerVersion;
    // Signed with another key than the one the build trusts.
    bool otherSigner = false;
    // The feed's digest is not the package's.
    bool wrongDigest = false;
    bool completePackage = true;
    PackageLayout layout = PackageLayout::versionFolder;
    std::optional<std::string> notes;
};

inline PublishedRelease publishRelease(const UpdateRig& rig, const fs::path& work, const fs::path& launchLog,
                                       const ReleaseOptions& options = {}) {
    const std::string contents = installTarball(work, options.version, launchLog, options.completePackage, options.layout);
    const std::string packagePath = rig.publish("Tessary-linux-" + Uuid::random().string() + ".tar.gz", contents);
    AppcastRelease release{
        .version = options.version,
        .build = 7,
        .downloadUrl = rig.fileURL(packagePath),
        .sha256 = crypto::hexEncoded(crypto::sha256(options.wrongDigest ? contents + "x" : contents)),
        .notes = options.notes,
    };
    const fs::path key = options.otherSigner ? generateSigningKey(work) : updateSigningKey();
    release = signedBy(release, key, work);
    const std::string feedPath = rig.publish("appcast-" + Uuid::random().string() + ".json", feedDocument(release));
    return {release, packagePath, rig.fileURL(feedPath)};
}

// The running application's stand-in: a child the quit request ends (and reaps, so that its
// process id is gone for the apply script).
class StandInApplication {
public:
    StandInApplication() {
        m_process.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        EXPECT_TRUE(m_process.waitForStarted());
    }
    ~StandInApplication() { quit(); }
    qint64 pid() const { return m_process.processId(); }
    void quit() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished();
        ++m_quits;
    }
    int quits() const { return m_quits; }

private:
    QProcess m_process;
    int m_quits = 0;
};

struct RecordedAlert {
    QString title;
    QString message;
    bool isWarning = false;
};

// The service's environment for a test: the rig's feed, the test key, the test's own cache (the
// suite's XDG_CACHE_HOME) and the desktop's real opener.
inline AppUpdateService::Environment testEnvironment(const std::string& feedURL, std::vector<RecordedAlert>* alerts,
                                                     bool withKey = true) {
    AppUpdateService::Environment environment;
    environment.settings = {.feedURL = feedURL, .publicKey = withKey ? updatePublicKey() : std::string()};
    environment.runningExecutable = QCoreApplication::applicationFilePath();
    environment.processId = QCoreApplication::applicationPid();
    environment.openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    environment.presentAlert = [alerts](const QString& title, const QString& message, bool isWarning) {
        if (alerts) alerts->push_back({title, message, isWarning});
    };
    return environment;
}

// The launches recorded in `log` so far: version and process id.
struct Launch {
    std::string version;
    pid_t pid = 0;
};
inline std::vector<Launch> launches(const fs::path& log) {
    std::vector<Launch> found;
    const std::string text = files::readFile(log).value_or("");
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        const std::string line = text.substr(start, end - start);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) found.push_back({line.substr(0, space), pid_t(std::stol(line.substr(space + 1)))});
        start = end + 1;
    }
    return found;
}

} // namespace tessary::testing
