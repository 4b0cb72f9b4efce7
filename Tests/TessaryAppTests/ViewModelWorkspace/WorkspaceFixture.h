// A started view model over the process's private data folder, a second connection to its
// database for arranging and checking rows, and a record of every banner shown.
#pragma once

#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/LocalEncryptedSecretStore.h"
#include "Storage/MailStore.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/StorageLocationManager.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/WorkspaceArea.h"

#include <QObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessary::testing {

// Runs the event loop until the operation has finished; its value.
template <typename T> T finish(QCoro::Task<T> task) {
    EXPECT_TRUE(waitUntil([&] { return task.isReady(); }, std::chrono::seconds(60)));
    return QCoro::waitFor(task);
}

struct ShownBanner {
    QString message;
    bool isError = false;
    bool operator==(const ShownBanner&) const = default;
};

inline void PrintTo(const ShownBanner& banner, std::ostream* out) {
    *out << (banner.isError ? "error: " : "") << banner.message.toStdString();
}

class WorkspaceFixture : public ::testing::Test {
protected:
    WorkspaceFixture() {
        // The banners compared below are the Chinese source texts.
        L10n::shared().setPreference(AppLanguage::zhHans);
        QObject::connect(&model.presentation(), &PresentationArea::bannerChanged, &model, [this] {
            if (const auto& notice = model.presentation().bannerNotice())
                banners.push_back({notice->message, notice->isError});
        });
    }

    // Opens the store and starts the model as the application does.
    void start() {
        finish(model.bootstrap());
        ASSERT_TRUE(model.accountsArea().hasBootstrapped());
        if (m_seededCorrespondents > 0) {
            ASSERT_TRUE(waitUntil([&] { return model.workspace().recentContacts().size() >= m_seededCorrespondents; }));
        }
        banners.clear();
    }

    // The sidebar's mailbox and the list header's account filter as the user sets them, each with
    // the list's reload it starts run to its end.
    void show(SidebarSelection selection) { finish(model.navigation().show(std::move(selection))); }
    void show(SidebarSelection selection, std::optional<Uuid> accountFilter) {
        show(std::move(selection));
        model.navigation().filterByAccount(std::move(accountFilter));
        ASSERT_TRUE(waitUntil([&] { return MailViewModelProbe::storeWork(model).inFlight() == 0; }));
    }

    static std::filesystem::path dataDirectory() { return StorageLocationManager::activeDataDirectory(); }

    // The model's database through a connection of the test's own.
    MailStore& database() {
        if (!m_database) m_database.emplace(dataDirectory() / "tessary.sqlite");
        return *m_database;
    }

    // Makes the database refuse one kind of write ("INSERT", "DELETE") with "refused", through a
    // trigger; allow() takes it away again.
    void refuse(const std::string& when, const std::string& table) {
        execute("CREATE TRIGGER " + triggerName(when, table) + " BEFORE " + when + " ON " + table +
                " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    void allow(const std::string& when, const std::string& table) { execute("DROP TRIGGER " + triggerName(when, table)); }

    // Mail from these senders in the store before start-up, so the address suggestions start with
    // them (they arrive after start-up, from the suggestion refresh; start() waits for them).
    void seedCorrespondents(const std::vector<EmailAddress>& senders) {
        MailAccount account = makeAccount(90);
        account.isEnabled = false;
        database().upsertAccount(account);
        const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        database().upsertFolders({inbox});
        std::uint32_t uid = 0;
        for (const EmailAddress& sender : senders) {
            MailMessage message = makeMessage(inbox, ++uid, "from " + sender.address);
            message.from = sender;
            message.to.clear();
            database().upsertMessage(message);
        }
        m_seededCorrespondents = senders.size();
    }

    std::optional<std::string> storedSecret(const Uuid& accountId) {
        return LocalEncryptedSecretStore(dataDirectory()).loadPassword(accountId);
    }

    std::optional<ShownBanner> lastBanner() const {
        if (banners.empty()) return std::nullopt;
        return banners.back();
    }

    RecordingDesktop desktop;
    MailViewModel model{desktop.services()};
    std::vector<ShownBanner> banners;

private:
    static std::string triggerName(const std::string& when, const std::string& table) {
        return "refuse_" + when + "_" + table;
    }
    static void execute(const std::string& sql) {
        sqlite::Database raw;
        raw.open((dataDirectory() / "tessary.sqlite").string());
        raw.exec("PRAGMA busy_timeout = 5000;");
        raw.exec(sql);
        raw.closeWithCheckpoint();
    }

    std::optional<MailStore> m_database;
    std::size_t m_seededCorrespondents = 0;
};

inline ShownBanner success(const char* text) { return {QString::fromUtf8(text), false}; }
inline ShownBanner failure(const char* text) { return {QString::fromUtf8(text), true}; }

} // namespace tessary::testing
