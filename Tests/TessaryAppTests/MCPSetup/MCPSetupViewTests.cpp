// The MCP page as a person meets it: header or none, the copy and its banner, the path the page
// finds beside the running program (this suite runs from the programs' folder), the handshake
// against the built server, the language, the official SDK client loading the copied snippet,
// and screenshots in light and dark.
#include "Localization/L10n.h"
#include "Platform/Json.h"
#include "Storage/MailStore.h"
#include "Storage/StorageLocationManager.h"
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "ScreenshotChecks.h"
#include "TestSupport.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/Workspace/MCPSetupView.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Drives the MCP page with mouse clicks and key presses, then reads its labels, the clipboard, the
// banner and the files its server leaves behind. The fixture builds a MailViewModel over recorded
// desktop services, and open() shows a page over that model's preferences, storage and
// presentation areas. Settings, language, palette, environment and the suite's data folder are
// shared by the whole process, so the fixture resets the first three around each test, and tests
// set environment variables before opening the page. Handshakes run in a separate process, so
// their results are waited for while events are processed.
class MCPSetupPage : public ::testing::Test {
protected:
    // The settings are emptied before the model is built, so it starts without values from an
    // earlier test. The fixed language and palette are what the expected Chinese texts and the
    // light scheme's status colours depend on.
    void SetUp() override {
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
        QApplication::setPalette(ColorSchemeController::lightPalette());
        model = std::make_unique<MailViewModel>(desktop.services());
    }
    // The page goes before the model because it was built over the model's areas. The language and
    // palette are put back here because tests change them midway and may stop early on a failed
    // assertion.
    void TearDown() override {
        page.reset();
        model.reset();
        L10n::shared().setPreference(AppLanguage::zhHans);
        QApplication::setPalette(ColorSchemeController::lightPalette());
        QSettings().clear();
    }

    // Replaces any page opened before, so a reference from an earlier call is invalid after the
    // next one. An exposure failure is only an EXPECT, because ASSERT returns without a value and
    // cannot be used in a function that returns one. The screenshot test expects the size set
    // here, so the two change together.
    MCPSetupView& open(bool showPageHeader, std::function<void()> dismiss = {}) {
        page = std::make_unique<MCPSetupView>(model->preferences(), model->storage(), model->presentation(),
                                              std::move(dismiss), showPageHeader);
        page->resize(1100, 860);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return *page;
    }

    // The order of these members matters: they are destroyed from last to first, so the page goes
    // before the model and the model before the desktop whose services it uses.
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<MCPSetupView> page;
};

TEST_F(MCPSetupPage, TheHeaderCarriesTheButtonsOnlyWhenShownAndCloseOnlyWithADismissAction) {
    struct Case {
        const char* name;
        bool showPageHeader;
        bool dismiss;
        bool header, headerButtons, close, cardCopy;
    };
    // The copy button is in the header or on the card, never both: without a header the card has
    // to offer it. The card's test button is expected in all three forms.
    const Case cases[] = {
        {"main window", true, false, true, true, false, false},
        {"with a dismiss action", true, true, true, true, true, false},
        {"settings tab", false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        int dismissed = 0;
        MCPSetupView& view = open(c.showPageHeader, c.dismiss ? std::function<void()>([&] { ++dismissed; }) : nullptr);
        EXPECT_EQ(view.header() != nullptr, c.header) << c.name;
        EXPECT_EQ(view.headerTestButton() != nullptr, c.headerButtons) << c.name;
        EXPECT_EQ(view.headerCopyButton() != nullptr, c.headerButtons) << c.name;
        EXPECT_EQ(view.closeButton() != nullptr, c.close) << c.name;
        EXPECT_EQ(view.cardCopyButton() != nullptr, c.cardCopy) << c.name;
        ASSERT_NE(view.cardTestButton(), nullptr) << c.name;
        // The action only counts, so the page stays open after the close button and can take
        // Escape as well: one call from the click and one from the key make 2. The key is sent to
        // the focused test button, which shows that Escape works away from the close button.
        if (c.close) {
            QTest::mouseClick(view.closeButton(), Qt::LeftButton);
            // Escape is the window's shortcut: it reaches a window that is active, as a person's is.
            page->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(page.get())) << c.name;
            view.cardTestButton()->setFocus();
            QTest::keyClick(view.cardTestButton(), Qt::Key_Escape);
            EXPECT_EQ(dismissed, 2) << c.name;
        }
    }
}

TEST_F(MCPSetupPage, ShowsAndCopiesTheServerBesideTheRunningProgram) {
    MCPSetupView& view = open(false);
    // The expected path is fixed when the tests are built, while the page works it out at run time
    // from where the running program is.
    EXPECT_EQ(view.mcpBinaryPath(), QStringLiteral(TESSARY_MCP_PROGRAM));
    // This suite's data folder is under XDG_DATA_HOME, which a client does not pass on.
    const MCPServerLaunch launch = mcpServerLaunch(QStringLiteral(TESSARY_MCP_PROGRAM),
                                                   StorageLocationManager::activeDataDirectory(), QDir::homePath().toStdString());
    // Makes sure the launch really carries a variable. If the suite's data folder were the one
    // HOME finds, the comparison below would still pass but would no longer cover the env entry.
    ASSERT_EQ(launch.environment.size(), 1u);
    EXPECT_EQ(view.snippetLabel()->text(), mcpConfigSnippet(launch));

    QTest::mouseClick(view.cardCopyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), mcpConfigSnippet(launch));
    ASSERT_TRUE(model->presentation().bannerNotice());
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("已复制 MCP 配置 JSON 到剪贴板"));
    EXPECT_FALSE(model->presentation().bannerNotice()->isError);
    // The copied state clears itself after a while, so it is checked straight after the click and
    // before any wait.
    EXPECT_TRUE(view.copiedConfig());
    EXPECT_EQ(view.cardCopyButton()->text(), QStringLiteral("已复制"));
    // The copied look goes by itself.
    EXPECT_TRUE(waitUntil([&] { return !view.copiedConfig(); }, 10s));
    EXPECT_EQ(view.cardCopyButton()->text(), QStringLiteral("一键复制配置"));
}

TEST_F(MCPSetupPage, ScreenshotModeShowsTheFixedPathAndTheTestReportsItMissing) {
    // Present but without a folder, which is enough for screenshot mode. It has to be set before
    // open(), so that the page already sees it when it is built.
    ScopedEnvironment snapshot("TESSARY_SNAPSHOT_DIR", std::string());
    MCPSetupView& view = open(true);
    const MCPServerLaunch launch = mcpServerLaunch(QStringLiteral("/opt/Tessary/bin/tessary-mcp"),
                                                   StorageLocationManager::activeDataDirectory(), QDir::homePath().toStdString());
    EXPECT_EQ(view.snippetLabel()->text(), mcpConfigSnippet(launch));
    QTest::mouseClick(view.headerCopyButton(), Qt::LeftButton);
    EXPECT_EQ(view.headerCopyButton()->text(), QStringLiteral("已复制 JSON"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), mcpConfigSnippet(launch));
    // Comes after the snippet and clipboard checks, so those still run on a machine that has a
    // program at the fixed path. Only the report of a missing program depends on there being none.
    if (isExecutableProgram(QStringLiteral("/opt/Tessary/bin/tessary-mcp"))) GTEST_SKIP() << "this machine has the fixed path";
    QTest::mouseClick(view.headerTestButton(), Qt::LeftButton);
    // No wait is needed here: a missing program is reported within the click, without a handshake.
    ASSERT_TRUE(view.testStatus());
    EXPECT_EQ(*view.testStatus(), QStringLiteral("未找到可执行文件：/opt/Tessary/bin/tessary-mcp"));
    EXPECT_EQ(view.statusLabel()->palette().color(QPalette::WindowText), systemOrange(ColorScheme::light));
}

TEST_F(MCPSetupPage, TheTestButtonShakesHandsWithTheBuiltServerAndShowsGreen) {
    TemporaryDirectory data;
    // Set before the page is opened, so the handshake works over a throwaway folder instead of the
    // suite's own data folder.
    ScopedEnvironment storage("TESSARY_STORAGE_DIR", data.path().string());
    MCPSetupView& view = open(false);
    EXPECT_TRUE(view.statusLabel()->isHidden());
    QTest::mouseClick(view.cardTestButton(), Qt::LeftButton);
    ASSERT_TRUE(view.testStatus());
    // The progress text has to be read right after the click, before the wait below processes the
    // events that replace it.
    EXPECT_EQ(*view.testStatus(), QStringLiteral("正在握手检测…"));
    EXPECT_EQ(view.statusLabel()->palette().color(QPalette::WindowText), systemOrange(ColorScheme::light));
    // Waits for any change rather than for success, so a failed handshake ends the wait at once
    // and its message appears in the comparison below instead of a 30 second timeout.
    ASSERT_TRUE(waitUntil([&] { return view.testStatus() != QStringLiteral("正在握手检测…"); }, 30s));
    // The text includes the version the built server reports, so a new server version changes this
    // string and the one in the test of the snippet's handshake.
    EXPECT_EQ(*view.testStatus(), QStringLiteral("✓ MCP 握手成功（tessary-mcp v4.2.0 就绪）"));
    EXPECT_TRUE(view.statusLabel()->isVisible());
    EXPECT_EQ(view.statusLabel()->palette().color(QPalette::WindowText), systemGreen(ColorScheme::light));
}

TEST_F(MCPSetupPage, SwitchingToJapaneseRerendersEveryText) {
    MCPSetupView& view = open(true);
    EXPECT_EQ(view.toolCountHeading()->text(), QStringLiteral("已开放的 14 个 AI Agent 工具"));
    // The page stays open while the language changes, so the checks below cover relabelling of
    // existing widgets, not the building of a new page.
    L10n::shared().setPreference(AppLanguage::ja);
    EXPECT_EQ(view.toolCountHeading()->text(), QStringLiteral("公開中の 14 個の AI Agent ツール"));
    EXPECT_EQ(view.header()->titleLabel()->text(), QStringLiteral("MCP · AI Agent 連携"));
    EXPECT_EQ(view.headerCopyButton()->text(), QStringLiteral("設定をコピー"));
    // Guards front() and back(), which are undefined on an empty list. The first and last
    // descriptions stand for the rest.
    ASSERT_EQ(view.toolDescriptionLabels().size(), 14);
    EXPECT_EQ(view.toolDescriptionLabels().front()->text(), QStringLiteral("接続済みアカウント・プロバイダー・未読数を一覧表示"));
    EXPECT_EQ(view.toolDescriptionLabels().back()->text(), QStringLiteral("リマインダー設定済みおよび期限到来のメール一覧を取得"));
    L10n::shared().setPreference(AppLanguage::en);
    EXPECT_EQ(view.toolCountHeading()->text(), QStringLiteral("14 Exposed AI Agent Tools"));
    EXPECT_EQ(view.header()->titleLabel()->text(), QStringLiteral("MCP · AI Agent Integration"));
}

// The application's data folder is not the one HOME alone finds (this suite sets XDG_DATA_HOME):
// the copied snippet carries it, so a client that passes on only HOME, LOGNAME, PATH, SHELL, TERM
// and USER reaches the application's accounts and makes no second, empty store.
TEST_F(MCPSetupPage, TheOfficialSDKClientStartedFromTheCopiedSnippetListsTheApplicationsAccounts) {
    const std::filesystem::path dataFolder = StorageLocationManager::activeDataDirectory();
    // The test depends on two different folders. If they were the same, the store written below
    // would itself be the one that the last check says must not exist.
    ASSERT_NE(dataFolder, mcpHomeOnlyDataDirectory(QDir::homePath().toStdString()));
    {
        // The inner scope closes the store before the client's server opens the same file from
        // another process.
        MailStore store(dataFolder / "tessary.sqlite");
        store.upsertAccount(makeAccount(1));
        store.upsertAccount(makeAccount(2));
    }
    TemporaryDirectory data;
    MCPSetupView& view = open(true);
    QTest::mouseClick(view.headerCopyButton(), Qt::LeftButton);
    const std::string snippet = QGuiApplication::clipboard()->text().toStdString();
    // What is saved is the clipboard's text, so the client reads exactly what a person would
    // paste. The temporary stream closes the file at the end of the statement, before the client
    // starts.
    std::ofstream(data / "snippet.json", std::ios::binary) << snippet;

    QProcess node;
    QProcessEnvironment environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // Rebuilds the small environment a client passes on, copying only variables that are set here.
    // XDG_DATA_HOME stays out, so the server can learn the data folder only from the snippet's env
    // entry.
    for (const QString& name : mcpClientInheritedVariables)
        if (system.contains(name)) environment.insert(name, system.value(name));
    environment.insert(QStringLiteral("SDK_DIR"), QString::fromStdString(requireRigValue("mcp-sdk", "SDK_DIR")));
    environment.insert(QStringLiteral("SNIPPET_FILE"), QString::fromStdString((data / "snippet.json").string()));
    node.setProcessEnvironment(environment);
    // Sends the client's error output to the test's own, so standard output holds nothing but the
    // JSON answer parsed below and error messages still show in the test log.
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.start(QString::fromStdString(requireRigValue("mcp-sdk", "NODE")), {QStringLiteral(TESSARY_MCP_SNIPPET_CLIENT)});
    ASSERT_TRUE(node.waitForFinished(60'000));
    EXPECT_EQ(node.exitCode(), 0);
    std::optional<Json> answer = json::parse(node.readAllStandardOutput().trimmed().toStdString());
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["server"], "tessary-mcp");
    // Compared as ordered lists, so the page must show the same tools as the server and in the
    // same order. A tool added to only one of them fails here.
    std::vector<std::string> names;
    for (const MCPExposedTool& tool : view.exposedTools()) names.push_back(tool.name.toStdString());
    EXPECT_EQ((*answer)["tools"].get<std::vector<std::string>>(), names);
    EXPECT_EQ((*answer)["accounts"], Json({makeAccount(1).emailAddress, makeAccount(2).emailAddress}));
    EXPECT_FALSE(std::filesystem::exists(mcpHomeOnlyDataDirectory(QDir::homePath().toStdString()) / "tessary.sqlite"))
        << "the client's server made a second store";
}

// The test starts what the snippet says, not the application: over the application's folder, and
// so on the store a client would open.
TEST_F(MCPSetupPage, TheHandshakeStartsTheServerAsTheSnippetSays) {
    const std::filesystem::path dataFolder = StorageLocationManager::activeDataDirectory();
    // Removes a store left by an earlier test, so finding the file at the end proves that this
    // handshake's server created it. A missing file is no error for remove().
    std::filesystem::remove(dataFolder / "tessary.sqlite");
    MCPSetupView& view = open(false);
    const std::optional<Json> snippet = json::parse(view.snippetLabel()->text().toStdString());
    ASSERT_TRUE(snippet);
    EXPECT_EQ((*snippet)["mcpServers"]["tessary"]["env"], Json({{"TESSARY_STORAGE_DIR", dataFolder.string()}}));
    QTest::mouseClick(view.cardTestButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.testStatus() != QStringLiteral("正在握手检测…"); }, 30s));
    EXPECT_EQ(*view.testStatus(), QStringLiteral("✓ MCP 握手成功（tessary-mcp v4.2.0 就绪）"));
    EXPECT_TRUE(std::filesystem::exists(dataFolder / "tessary.sqlite"));
    // Stricter than the check in the client test: the whole folder must be absent, not just the
    // store in it.
    EXPECT_FALSE(std::filesystem::exists(mcpHomeOnlyDataDirectory(QDir::homePath().toStdString())));
}

TEST_F(MCPSetupPage, ScreenshotsInLightAndDark) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/mcp");
    QDir().mkpath(folder);
    TemporaryDirectory data;
    // The button is clicked for every shot, so the servers started here get a folder of their own.
    ScopedEnvironment storage("TESSARY_STORAGE_DIR", data.path().string());
    struct Shot {
        const char* name;
        bool dark;
        VisualVibe vibe;
        bool header;
    };
    // The third shot is the page without its header, the form in which the copy button sits on the
    // card.
    const Shot shots[] = {
        {"mcp-light", false, VisualVibe::aurora, true},
        {"mcp-dark", true, VisualVibe::oceanMidnight, true},
        {"mcp-settings-tab-light", false, VisualVibe::swiss, false},
    };
    for (const Shot& shot : shots) {
        // The palette and the vibe are set before open(), so each page is built in its final
        // colours and never has to change while it is photographed.
        QApplication::setPalette(shot.dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        model->preferences().setVisualVibe(shot.vibe);
        MCPSetupView& view = open(shot.header);
        QTest::mouseClick(view.cardTestButton(), Qt::LeftButton);
        // Gives the page time to paint, not the handshake time to finish: the status in the
        // picture may be progress or result. The checks below therefore look at size and scheme
        // and not at that text.
        spinFor(400ms);
        const QImage picture = view.grab().toImage();
        const QString name = QString::fromLatin1(shot.name);
        expectDrawn(picture, name, QSize(1100, 860));
        expectScheme(picture, shot.dark, name);
        EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
}

} // namespace
} // namespace tessary::testing
