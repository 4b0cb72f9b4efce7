// A workspace page in a window of its own over the real view model and engine, with a store in a
// folder of its own, the Chinese interface, the light palette and UTC; the pages' suites derive
// their fixtures from it and make the engine their rigs need.
#pragma once

#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "ScopedTimeZone.h"
#include "StoredWorkspace.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/MailViewModel.h"
#include "Views/DesignSystem/ColorSchemeController.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tessary::testing {

class WorkspacePageTest : public ::testing::Test {
protected:
    explicit WorkspacePageTest(MailSyncEngine::Options options = {}) : m_engineOptions(std::move(options)) {}

    void SetUp() override {
        clearSettingsWithoutBackgroundSync();
        L10n::shared().setPreference(AppLanguage::zhHans);
        QApplication::setPalette(ColorSchemeController::lightPalette());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        store = std::make_shared<MailStore>(directory / "mail.sqlite");
        engine = MailViewModelProbe::makeEngine(store, secrets, m_engineOptions);
        model =
            std::make_unique<MailViewModel>(MailWorkspace::over(store, secrets, engine), desktop.services());
    }
    void TearDown() override {
        host.reset();
        model.reset();
        engine.reset();
        store.reset();
        std::filesystem::remove_all(directory);
        L10n::shared().setPreference(AppLanguage::system);
        QApplication::setPalette(ColorSchemeController::lightPalette());
        QSettings().clear();
    }

    void reload() { ASSERT_TRUE(finish([&] { return model->reloadAll(); })); }

    // Shows `page` filling a window of `size`, as the main window's tool area hosts it.
    template <typename Page> Page& show(Page* page, QSize size) {
        host = std::make_unique<QWidget>();
        host->resize(size);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page->setParent(host.get());
        layout->addWidget(page);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return *page;
    }
    // Lets queued rebuilds run and the widgets they replaced go.
    static void settle() {
        for (int n = 0; n < 3; ++n) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QString banner() const {
        return model->presentation().bannerNotice() ? model->presentation().bannerNotice()->message
                                                    : QString();
    }

    // build/screenshots/<page>/<name>.png, kept for a look by eye.
    static QString screenshotPath(const QString& page, const QString& name) {
        const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/") + page;
        QDir().mkpath(folder);
        return folder + QLatin1Char('/') + name + QStringLiteral(".png");
    }

    ScopedTimeZone zone{"UTC"};
    std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("tessary-workspace-page-" + Uuid::random().string());
    std::shared_ptr<MailStore> store;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<MailSyncEngine> engine;
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<QWidget> host;

private:
    MailSyncEngine::Options m_engineOptions;
};

} // namespace tessary::testing
