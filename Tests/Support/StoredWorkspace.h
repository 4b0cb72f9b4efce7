// A view model over the default data folder of the test process, with a second connection to the
// same database through which a test seeds data, changes it behind the view model's back or takes
// a table away so that one read of a reload fails.
#pragma once

#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/MailStore.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/StorageLocationManager.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"

#include <QCoroTask>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tessary::testing {

// Runs the operation to its end on the event loop; false when it did not end in time.
template <typename Start> bool finish(Start start) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await start();
        done = true;
    };
    run();
    return waitUntil([&] { return done; });
}

class StoredWorkspace : public ::testing::Test {
protected:
    void SetUp() override {
        clearSettingsWithoutBackgroundSync();
        std::filesystem::remove_all(StorageLocationManager::activeDataDirectory());
        seed = std::make_unique<MailStore>(StorageLocationManager::activeDatabaseURL());
    }
    void TearDown() override {
        model.reset();
        seed.reset();
        QSettings().clear();
    }

    MailViewModel& makeModel() {
        model = std::make_unique<MailViewModel>(desktop.services());
        return *model;
    }
    // Constructs the view model and starts it up to the end of its first reload.
    MailViewModel& started() {
        MailViewModel& m = model ? *model : makeModel();
        m.bootstrap();
        EXPECT_TRUE(waitUntil([&] { return m.accountsArea().hasBootstrapped(); }));
        return m;
    }
    bool reload(bool refreshContacts = false) {
        return finish([&] { return model->reloadAll(refreshContacts); });
    }
    // Renames a table so that every read of it fails with the store's own error.
    void takeAwayTable(const std::string& table) {
        sqlite::Database db;
        db.open(StorageLocationManager::activeDatabaseURL().string());
        db.exec("PRAGMA busy_timeout = 5000;");
        db.exec("ALTER TABLE " + table + " RENAME TO " + table + "_gone;");
    }

    RecordingDesktop desktop;
    std::unique_ptr<MailStore> seed;
    std::unique_ptr<MailViewModel> model;
};

} // namespace tessary::testing
