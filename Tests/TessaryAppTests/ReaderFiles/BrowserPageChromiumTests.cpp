// The page "View in browser" writes, opened by a real browser (headless Chromium with a fresh
// profile): a meta refresh of the sender's, in any spelling, must not take it anywhere. A recording
// server on 127.0.0.1 stands for the sender's site.
#include "CapturingDesktop.h"
#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "RecordingHTTPServer.h"
#include "ViewModels/MailViewModel.h"
#include "Views/DesignSystem/MessageFileOperations.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace tessary {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using testing::waitUntil;

// Runs headless Chromium on one file until it has dumped the page (letting a few seconds of page
// time pass, so that a refresh would fire), in a process group of its own that ends with it. Every
// address the pages name answers a small page, never a download the browser would wait on.
class HeadlessChromium {
public:
    bool open(const QString& file) {
        QProcess browser;
        QStringList arguments{u"--headless"_s,
                              u"--disable-gpu"_s,
                              u"--no-first-run"_s,
                              u"--disable-background-networking"_s,
                              u"--user-data-dir="_s + m_home.filePath(u"profile"_s),
                              u"--virtual-time-budget=5000"_s,
                              u"--timeout=20000"_s,
                              u"--dump-dom"_s};
        if (::geteuid() == 0) arguments << u"--no-sandbox"_s;
        arguments << QUrl::fromLocalFile(file).toString();
        QProcessEnvironment environment;
        environment.insert(u"HOME"_s, m_home.path());
        environment.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
        environment.insert(u"LANG"_s, u"C.UTF-8"_s);
        browser.setProcessEnvironment(environment);
        browser.setChildProcessModifier([] { ::setpgid(0, 0); });
        browser.setStandardInputFile(QProcess::nullDevice());
        browser.setStandardOutputFile(QProcess::nullDevice());
        browser.setStandardErrorFile(QProcess::nullDevice());
        browser.start(u"chromium"_s, arguments);
        if (!browser.waitForStarted(10000)) return false;
        const qint64 group = browser.processId();
        // The event loop keeps running meanwhile: the recording server answers on it.
        const bool ended = waitUntil([&] { return browser.state() == QProcess::NotRunning; }, 90s);
        ::kill(-static_cast<pid_t>(group), SIGKILL);
        if (!ended) browser.waitForFinished(5000);
        return ended;
    }

private:
    QTemporaryDir m_home;
};

class BrowserPageInChromium : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
        model = std::make_unique<MailViewModel>(desktop.services());
        ASSERT_TRUE(server.isListening());
    }
    QString withServer(const char* html) const {
        return QString::fromUtf8(html).replace(u"ORIGIN"_s, server.origin());
    }
    // Writes the page the way the reader does and returns its path.
    QString writtenPage(const QString& body) {
        MailMessage message =
            testing::makeMessage(testing::makeFolder(testing::makeAccount(1), "INBOX", FolderRole::inbox), 1, "Offer");
        message.htmlBody = body.toStdString();
        const int before = int(capture.handedOver().size());
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await MessageFiles::openHTMLInDefaultBrowser(model->presentation(), message);
            done = true;
        };
        run();
        EXPECT_TRUE(waitUntil([&] { return done; }));
        EXPECT_TRUE(capture.waitForHandOvers(before + 1));
        return capture.handedOver().value(before);
    }

    testing::CapturingDesktop capture;
    testing::RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    testing::RecordingHTTPServer server;
    QTemporaryDir folder;
};

TEST_F(BrowserPageInChromium, NoSpellingOfARefreshLeadsTheBrowserAway) {
    // The same browser follows a plain refresh in a page of the body as it came.
    const QString unscrubbed = folder.filePath(u"as-sent.html"_s);
    {
        QFile page(unscrubbed);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(withServer(R"(<html><head><meta http-equiv="refresh" content="0; url=ORIGIN/followed.html"></head>)"
                              R"(<body><p>offer</p></body></html>)")
                       .toUtf8());
    }
    HeadlessChromium control;
    ASSERT_TRUE(control.open(unscrubbed));
    ASSERT_TRUE(waitUntil([&] { return server.paths().contains(u"/followed.html"_s); }, 10s))
        << "the browser did not follow a refresh at all: " << server.paths().join(u' ').toStdString();

    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"quoted > before http-equiv", R"(<meta content="0; url=ORIGIN/q>/quoted.html" http-equiv="refresh"><p>offer</p>)"},
        {"character reference", R"(<meta http-equiv="&#114;efresh" content="0; url=ORIGIN/reference.html"><p>offer</p>)"},
        {"upper case", R"(<META HTTP-EQUIV=REFRESH CONTENT="0; URL=ORIGIN/upper.html"><p>offer</p>)"},
        {"upper-case hex reference, single quotes",
         R"(<META CONTENT='0; URL=ORIGIN/h>/hex.html' HTTP-EQUIV='&#X52;EFRESH'><p>offer</p>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear();
        const QString page = writtenPage(withServer(c.body));
        ASSERT_FALSE(page.isEmpty());
        HeadlessChromium browser;
        ASSERT_TRUE(browser.open(page));
        testing::spinFor(500ms);
        EXPECT_EQ(server.connections(), 0) << server.paths().join(u' ').toStdString();
    }
}

} // namespace
} // namespace tessary
