// The account sheet, or its credential section in a dialog of its own, over the real view model: a
// store and vault per test, the browser hand-off replaced by what the test wants the browser to do.
#pragma once

#include "LoopbackClient.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"

#include "Localization/L10n.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "ViewModels/MailViewModel.h"
#include "Views/AccountSheet/AccountCredentialsSection.h"
#include "Views/AccountSheet/AccountOAuthSignIn.h"
#include "Views/AccountSheet/AccountSheetForm.h"
#include "Views/AccountSheet/AddAccountSheet.h"

#include <QDialog>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tessary::testing {

class AccountSignInTest : public ::testing::Test {
public:
    void SetUp() override {
        clearSettingsWithoutBackgroundSync();
        L10n::shared().setPreference(AppLanguage::zhHans);
        std::filesystem::create_directories(directory);
        store = std::make_shared<MailStore>(directory / "mail.sqlite");
        model = std::make_unique<MailViewModel>(MailWorkspace::over(store, secrets, engine()),
                                                desktop.services());
        savedHandoff = AccountOAuth::browserHandoff();
        AccountOAuth::browserHandoff() = [this](const QUrl& url) {
            openedURLs.push_back(url);
            if (browser) browser(url);
            return true;
        };
    }
    void TearDown() override {
        dialog.reset();
        sheet.reset();
        AccountOAuth::browserHandoff() = savedHandoff;
        model.reset();
        store.reset();
        std::filesystem::remove_all(directory);
        L10n::shared().setPreference(AppLanguage::system);
        QSettings().clear();
    }
    // The engine the view model tests connections with; the test's own CA trusted.
    virtual std::shared_ptr<MailSyncEngine> engine() { return nullptr; }

    // A sheet-like window: the form and its credential section, shown.
    AccountCredentialsSection& open(std::optional<MailAccount> editing = std::nullopt) {
        dialog = std::make_unique<QDialog>();
        dialog->resize(560, 420);
        form = new AccountSheetForm(std::move(editing), dialog.get());
        auto* layout = new QVBoxLayout(dialog.get());
        layout->setContentsMargins(24, 24, 24, 24);
        section = new AccountCredentialsSection(model->accountsArea(), *form, dialog.get());
        layout->addWidget(section);
        layout->addStretch(1);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return *section;
    }
    // The account sheet itself, in add mode, with the section in its credentials slot.
    AddAccountSheet& openSheet() {
        sheet = std::make_unique<AddAccountSheet>(model->accountsArea(), model->lock(), model->presentation(), std::nullopt);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        form = &sheet->form();
        section = sheet->credentialsSlot()->findChild<AccountCredentialsSection*>();
        EXPECT_TRUE(section) << "no credentials section in the sheet's slot";
        return *sheet;
    }
    // Runs a coroutine to its end.
    template <typename Start> void finish(Start start, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await start();
            done = true;
        };
        run();
        ASSERT_TRUE(waitUntil([&] { return done; }, limit));
    }

    // The custom provider signing in with the user's own client against `authorize` / `token`.
    void useCustomProvider(const std::string& authorize, const std::string& token, const QString& clientId) {
        form->pickPreset(ProviderCatalog::preset("custom"));
        form->setAuthMethod(AuthMethod::oauth2);
        form->setCustomAuthEndpoint(QString::fromStdString(authorize));
        form->setCustomTokenEndpoint(QString::fromStdString(token));
        form->setOauthClientId(clientId);
    }

    // The port of the loopback listener the last authorisation URL redirects to.
    std::uint16_t redirectPort() const {
        if (openedURLs.empty()) return 0;
        const QUrl redirect(QUrlQuery(openedURLs.back()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        return static_cast<std::uint16_t>(std::max(redirect.port(), 0));
    }
    static bool portAcceptsConnections(std::uint16_t port) {
        const int fd = connectToLoopback(port);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }

    std::filesystem::path directory = std::filesystem::temp_directory_path() / ("tessary-signin-" + Uuid::random().string());
    std::shared_ptr<MailStore> store;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<QDialog> dialog;
    std::unique_ptr<AddAccountSheet> sheet;
    AccountSheetForm* form = nullptr;
    AccountCredentialsSection* section = nullptr;
    std::function<bool(const QUrl&)> savedHandoff;
    // What the browser does with each URL handed to the desktop; nothing when unset.
    std::function<void(const QUrl&)> browser;
    std::vector<QUrl> openedURLs;
};

} // namespace tessary::testing
