// A generated mail database at the size of a busy user (accounts with five folders each, messages
// with random subjects from a small vocabulary, a fifth of them with a text body, some archive rows
// copies of inbox messages). Shared by the benchmarks that need a large store.
#pragma once

#include "MailModelBuilders.h"
#include "Storage/MailStore.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tessary::bench {

inline constexpr int accountCount = 4;
inline constexpr int storedMessages = 100'000;

inline const char* const words[] = {"budget", "review",  "meeting",  "invoice", "project", "launch",   "weekly",
                             "report", "holiday", "travel",   "design",  "update",  "contract", "quarterly",
                             "team",   "lunch",   "feedback", "release", "plan",    "customer"};

struct Workspace {
    std::filesystem::path directory;
    std::unique_ptr<MailStore> store;
    std::vector<MailAccount> accounts;
    std::vector<std::vector<MailFolder>> folders; // per account: inbox, archive, sent, trash, custom
    std::uint32_t nextUID = 1'000'000;
};

inline MailMessage generatedMessage(std::mt19937& random, const MailFolder& folder, std::uint32_t uid, int serial,
                             bool withBody) {
    auto word = [&] { return std::string(words[random() % std::size(words)]); };
    std::string subject = word() + " " + word() + " " + word() + " #" + std::to_string(serial);
    MailMessage message = testing::makeMessage(folder, uid, subject, "<m" + std::to_string(serial) + "@bench.example>",
                                               1'600'000'000.0 + serial * 60.0);
    int sender = static_cast<int>(random() % 500);
    message.from = EmailAddress{.name = "Sender " + std::to_string(sender),
                                .address = "sender" + std::to_string(sender) + "@example.com"}
                       .normalized();
    message.to = {EmailAddress{.name = "Me", .address = "me@example.com"}.normalized()};
    message.snippet = word() + " " + word() + " " + word() + " " + word() + " " + word() + " " + word();
    message.isRead = random() % 4 != 0;
    message.isStarred = random() % 30 == 0;
    message.size = 2000 + static_cast<int>(random() % 50'000);
    if (withBody) {
        std::string body;
        for (int i = 0; i < 150; ++i)
            body += word() + " ";
        message.textBody = body;
        message.isBodyLoaded = true;
    }
    return message;
}

// Fills a new store in `directory` with the accounts, their folders and `messages` messages.
inline Workspace generateWorkspace(const std::filesystem::path& directory, int messages = storedMessages) {
    Workspace ws;
    ws.directory = directory;
    ws.store = std::make_unique<MailStore>(ws.directory / "tessary.sqlite");
    std::mt19937 random(42);
    for (int a = 0; a < accountCount; ++a) {
        MailAccount account = testing::makeAccount(a + 1, a);
        ws.store->upsertAccount(account);
        std::vector<MailFolder> folders;
        for (auto [name, role] :
             {std::pair{"INBOX", FolderRole::inbox}, std::pair{"Archive", FolderRole::archive},
              std::pair{"Sent", FolderRole::sent}, std::pair{"Trash", FolderRole::trash},
              std::pair{"Projects", FolderRole::custom}})
            folders.push_back(testing::makeFolder(account, name, role));
        ws.store->upsertFolders(folders);
        ws.accounts.push_back(account);
        ws.folders.push_back(folders);
    }
    std::vector<MailMessage> batch;
    std::uint32_t uid = 1;
    for (int serial = 0; serial < messages; ++serial, ++uid) {
        int a = serial % accountCount;
        int pick = static_cast<int>(random() % 100);
        int folder = pick < 60 ? 0 : pick < 75 ? 1 : pick < 85 ? 2 : pick < 90 ? 3 : 4;
        auto message = generatedMessage(random, ws.folders[a][folder], uid, serial, random() % 5 == 0);
        // Some archive rows are copies of an inbox message (same Message-ID).
        if (folder == 1 && serial > 100 && random() % 2 == 0)
            message.messageIdHeader = "<m" + std::to_string(serial - 4 * (1 + random() % 20)) + "@bench.example>";
        batch.push_back(std::move(message));
        if (batch.size() == 1000) {
            ws.store->upsertMessages(batch);
            batch.clear();
        }
    }
    ws.store->upsertMessages(batch);
    // The store as it stands once a sync is over: every full-text row written.
    ws.store->indexQueuedFullText();
    ws.store->checkpointWAL();
    return ws;
}

} // namespace tessary::bench
