// Helpers for the mail database tests: the model builders, a store on a real file in a temporary
// folder, and a way to run the sqlite3 command line.
#pragma once

#include "MailModelBuilders.h"
#include "Storage/MailStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace tessary::testing {

// One shell word, whatever the text holds.
inline std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the sqlite3 command line on a database with a script; fails the test on a non-zero exit.
// Like the store itself it waits for a lock another connection holds for a moment (the store's
// full-text indexer, a checkpoint) rather than failing at once.
inline void runSqlite3(const std::filesystem::path& database, const std::string& script) {
    auto scriptPath = database.parent_path() / "script.sql";
    {
        std::ofstream out(scriptPath);
        out << script;
    }
    std::string command =
        "sqlite3 -cmd '.timeout 5000' " + shellQuoted(database.string()) + " < " + shellQuoted(scriptPath.string());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The output of one query through the sqlite3 command line.
inline std::string querySqlite3(const std::filesystem::path& database, const std::string& sql) {
    std::string command =
        "sqlite3 -cmd '.timeout 5000' " + shellQuoted(database.string()) + " " + shellQuoted(sql) + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

// A store on "tessary.sqlite" in a fresh temporary folder, with one account and its folders.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = directory / "tessary.sqlite";
        store = std::make_unique<MailStore>(path);
        account = makeAccount(1);
        store->upsertAccount(account);
        inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        archive = makeFolder(account, "Archive", FolderRole::archive);
        sent = makeFolder(account, "Sent", FolderRole::sent);
        trash = makeFolder(account, "Trash", FolderRole::trash);
        store->upsertFolders({inbox, archive, sent, trash});
    }

    MailFolder storedFolder(const std::string& id) {
        for (const auto& folder : store->fetchFolders())
            if (folder.id == id)
                return folder;
        ADD_FAILURE() << "no folder " << id;
        return {};
    }

    TemporaryDirectory directory{"tessary-store"};
    std::filesystem::path path;
    std::unique_ptr<MailStore> store;
    MailAccount account;
    MailFolder inbox, archive, sent, trash;
};

} // namespace tessary::testing
