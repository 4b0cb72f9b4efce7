// A view model over a store in a folder of its own (a second connection can add triggers that make
// one kind of write fail), with the store's accounts loaded. No server is contacted: an account
// that sends gets a refused port.
#pragma once

#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/SQLiteDatabase.h"

#include <QCoroTask>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tessary::testing {

using namespace std::chrono_literals;

// Runs the operation to its end on the event loop; the error it ended with, if any.
template <typename Start> std::optional<std::string> finish(Start start) {
    bool done = false;
    std::optional<std::string> failure;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await start();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        done = true;
    };
    run();
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return failure;
}

class SendingWorkspace : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
        std::filesystem::create_directories(directory);
        store = std::make_shared<MailStore>(databasePath());
        model = std::make_unique<MailViewModel>(
            MailWorkspace::over(store, std::make_shared<InMemorySecretStore>()), desktop.services());
        MailViewModelProbe::setSendTiming(*model, 20ms, 30ms);
    }
    void TearDown() override {
        model.reset();
        store.reset();
        std::filesystem::remove_all(directory);
        L10n::shared().setPreference(AppLanguage::system);
        QSettings().clear();
    }

    std::filesystem::path databasePath() const { return directory / "mail.sqlite"; }
    // Stored and loaded into the view model; its outgoing server refuses every connection.
    MailAccount storedAccount(int n) {
        MailAccount account = makeAccount(n);
        account.smtpHost = "127.0.0.1";
        account.smtpPort = 1;
        account.smtpSecurity = SecurityMode::none;
        store->upsertAccount(account);
        reload();
        return account;
    }
    void reload() { EXPECT_FALSE(finish([&] { return model->reloadAll(); })); }
    // A statement on a second connection (triggers that make the view model's writes fail).
    void execute(const std::string& sql) {
        sqlite::Database db;
        db.open(databasePath().string());
        db.exec("PRAGMA busy_timeout = 5000;");
        db.exec(sql);
    }
    QString banner() const {
        return model->presentation().bannerNotice() ? model->presentation().bannerNotice()->message
                                                    : QString();
    }

    std::filesystem::path directory = std::filesystem::temp_directory_path() / ("tessary-vmsend-" + Uuid::random().string());
    std::shared_ptr<MailStore> store;
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
};

} // namespace tessary::testing
