// A view model with recorded desktop services, the language reset around every case, and small
// builders for the accounts and loaded messages the palette reads, which a case writes to its own
// data folder for the view model to load as the program does.
#pragma once

#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/MailStore.h"
#include "Storage/StorageLocationManager.h"
#include "StoredWorkspace.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/CommandPalette/CommandPaletteItem.h"
#include "Views/DesignSystem/ThemePalette.h"

#include <QApplication>
#include <QPalette>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::testing {

class CommandPaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        std::filesystem::remove_all(StorageLocationManager::activeDataDirectory());
        L10n::shared().setPreference(AppLanguage::en);
        model = std::make_unique<MailViewModel>(desktop.services());
    }
    void TearDown() override {
        model.reset();
        L10n::shared().setPreference(AppLanguage::zhHans);
        QSettings().clear();
    }

    std::vector<CommandPaletteItem> table() { return commandPaletteItems(*model, QApplication::palette()); }
    std::vector<CommandPaletteItem> filtered(const QString& query) {
        return filterCommandPaletteItems(*model, table(), query);
    }
    // Ids are compared as UTF-8.
    static const CommandPaletteItem* find(const std::vector<CommandPaletteItem>& items, const std::string& id) {
        const auto found =
            std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id.toStdString() == id; });
        return found == items.end() ? nullptr : &*found;
    }
    // Runs the entry of that id as the palette does.
    void choose(const std::string& id) {
        const auto items = table();
        const CommandPaletteItem* item = find(items, id);
        ASSERT_NE(item, nullptr) << id;
        item->action();
    }
    static std::vector<std::string> ids(const std::vector<CommandPaletteItem>& items) {
        std::vector<std::string> result;
        for (const auto& item : items) result.push_back(item.id.toStdString());
        return result;
    }
    // The message ids of the message rows (the "mail-rules" command is not one).
    std::vector<std::string> messageIds(const std::vector<CommandPaletteItem>& items) const {
        std::vector<std::string> result;
        for (const auto& item : items)
            for (const MailMessage& message : model->list().messages())
                if (item.id.toStdString() == "mail-" + message.id) result.push_back(message.id);
        return result;
    }
    static std::string utf8(std::string_view text) { return std::string(text); }

    // A loaded list: `count` messages of account 1's inbox with subjects "Report <n>".
    std::vector<MailMessage> inboxMessages(int count) {
        const MailAccount account = makeAccount(1);
        const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        std::vector<MailMessage> messages;
        for (int n = 1; n <= count; ++n) messages.push_back(makeMessage(inbox, std::uint32_t(n), "Report " + std::to_string(n)));
        return messages;
    }

    // Writes the accounts, the folders and the messages to the data folder and loads them as the
    // program does: the first time by starting the view model over it, then by the full reload.
    // The accounts never reach a server: the automatic sync and the push are off before the start,
    // and each message is stored with its body, so that opening one (a load opens the newest)
    // reads the store alone.
    void stored(const std::vector<MailAccount>& accounts, const std::vector<MailFolder>& folders = {},
                std::vector<MailMessage> messages = {}) {
        for (MailMessage& message : messages) {
            if (message.isBodyLoaded) continue;
            message.textBody = message.snippet;
            message.isBodyLoaded = true;
        }
        {
            MailStore store(StorageLocationManager::activeDatabaseURL());
            for (const MailAccount& account : accounts) store.upsertAccount(account);
            if (!folders.empty()) store.upsertFolders(folders);
            if (!messages.empty()) store.upsertMessages(messages);
        }
        if (!model->accountsArea().hasBootstrapped()) {
            model->preferences().setAutoSyncInterval(AutoSyncInterval::manual);
            model->preferences().setEnableIMAPIdlePush(false);
            ASSERT_TRUE(finish([&] { return model->bootstrap(); }));
            ASSERT_TRUE(model->accountsArea().hasBootstrapped());
        } else {
            ASSERT_TRUE(finish([&] { return model->reloadAll(false); }));
        }
    }
    // Account 1's inbox holding `messages`, loaded as the unified inbox's list.
    void storedInbox(const std::vector<MailMessage>& messages) {
        const MailAccount account = makeAccount(1);
        stored({account}, {makeFolder(account, "INBOX", FolderRole::inbox)}, messages);
    }

    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
};

} // namespace tessary::testing
