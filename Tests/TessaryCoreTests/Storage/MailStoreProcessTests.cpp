// Two real processes on one database file: a re-executed copy of this test program opens its own
// store on the same file, and each side sees what the other committed.
#include "MailStoreTestSupport.h"

#include <chrono>

namespace tessary::testing {
namespace {

constexpr const char* childVariable = "TESSARY_STORE_TEST_CHILD";
constexpr int childMessages = 150;

const MailFolder& childFolder() {
    static const MailFolder folder = makeFolder(makeAccount(1), "INBOX", FolderRole::inbox);
    return folder;
}

// The child's part ("<role>|<database path>"). "check-and-write": the parent's message must be
// visible; the child marks it read and stores one message of its own. "writer": stores messages
// one batch at a time while the parent writes too.
int runChild(const std::string& role, const std::filesystem::path& database) {
    MailStore store(database);
    const auto& inbox = childFolder();
    if (role == "check-and-write") {
        auto parentMessage = store.fetchMessageDetail(inbox.id + "::1");
        if (!parentMessage || parentMessage->subject != "from the parent")
            return 3;
        store.setMessageRead(parentMessage->id, true);
        store.upsertMessage(makeMessage(inbox, 2, "from the child", "<child@x>"));
        return 0;
    }
    if (role == "writer") {
        for (int i = 0; i < childMessages; ++i) {
            store.upsertMessages({makeMessage(inbox, static_cast<std::uint32_t>(10'000 + i), "child write",
                                              "<c" + std::to_string(i) + "@x>")});
            store.setMessageStarred(inbox.id + "::1", i % 2 == 0);
        }
        return 0;
    }
    return 4;
}

const bool childRan = [] {
    const char* job = std::getenv(childVariable);
    if (!job)
        return false;
    std::string text(job);
    auto bar = text.find('|');
    int status = 0;
    try {
        status = runChild(text.substr(0, bar), text.substr(bar + 1));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "store child failed: %s\n", error.what());
        status = 2;
    }
    std::_Exit(status);
}();

pid_t startChild(const std::string& role, const std::filesystem::path& database) {
    return startThisProgram(std::string(childVariable) + "=" + role + "|" + database.string());
}

class TwoProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        path = directory / "tessary.sqlite";
        store = std::make_unique<MailStore>(path);
        store->upsertAccount(makeAccount(1));
        store->upsertFolders({childFolder()});
        store->upsertMessage(makeMessage(childFolder(), 1, "from the parent", "<parent@x>"));
    }

    TemporaryDirectory directory{"tessary-store"};
    std::filesystem::path path;
    std::unique_ptr<MailStore> store;
};

TEST_F(TwoProcesses, EachSeesTheOthersCommittedWrites) {
    ASSERT_FALSE(childRan);
    pid_t child = startChild("check-and-write", path);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitForExit(child, std::chrono::seconds(60)), 0);

    // This connection stayed open all along and reads the child's changes.
    auto changed = store->fetchMessageDetail(childFolder().id + "::1");
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->isRead);
    auto written = store->fetchMessageDetail(childFolder().id + "::2");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->subject, "from the child");
    auto folders = store->fetchFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].totalCount, 2);
    EXPECT_EQ(folders[0].unreadCount, 1);
}

TEST_F(TwoProcesses, ConcurrentWritersWaitForEachOtherAndLoseNothing) {
    pid_t child = startChild("writer", path);
    ASSERT_GT(child, 0);
    const int parentMessages = 150;
    for (int i = 0; i < parentMessages; ++i) {
        store->upsertMessages({makeMessage(childFolder(), static_cast<std::uint32_t>(20'000 + i),
                                           "parent write", "<p" + std::to_string(i) + "@x>")});
        store->setMessageRead(childFolder().id + "::1", i % 2 == 0);
    }
    ASSERT_EQ(waitForExit(child, std::chrono::seconds(120)), 0);
    EXPECT_EQ(store->totalMessageCount(), 1 + childMessages + parentMessages);
    EXPECT_EQ(store->fetchFolders()[0].totalCount, 1 + childMessages + parentMessages);
    // The rows both writers queued, written by one of them.
    store->indexQueuedFullText();
    EXPECT_EQ(querySqlite3(path, "SELECT count(*) FROM messages_fts;"),
              std::to_string(1 + childMessages + parentMessages));
}

// Operations without a transaction of their own that read before they write (a header-only
// upsert reads the stored body for its full-text row, template seeding counts first) wait for the
// other process's writes like every other write instead of failing with "database is locked".
TEST_F(TwoProcesses, StandaloneWritesWaitForTheOtherProcess) {
    pid_t child = startChild("writer", path);
    ASSERT_GT(child, 0);
    const auto& inbox = childFolder();
    int failures = 0;
    std::string firstFailure;
    const int rounds = 200;
    for (int i = 0; i < rounds; ++i) {
        auto message = makeMessage(inbox, static_cast<std::uint32_t>(30'000 + i), "standalone",
                                   "<s" + std::to_string(i) + "@x>");
        try {
            store->upsertMessage(message); // no text body: the stored one is read first
            if (i % 4 == 1) {
                for (const auto& tmpl : store->fetchTemplates())
                    store->deleteTemplate(tmpl.id);
                store->fetchTemplates(); // seeds the built-in templates again
            } else if (i % 4 == 2) {
                store->setMessageRead(message.id, true);
                store->setMessageLabel(message.id, MailLabelColor::red);
            } else if (i % 4 == 3) {
                store->updateMessageBody(message.id, "with body", message.from, message.to, {}, "snippet",
                                         "text", std::nullopt, false, {}, std::nullopt);
            }
        } catch (const MailStoreError& error) {
            if (failures++ == 0)
                firstFailure = std::to_string(i) + ": " + error.what();
        }
    }
    ASSERT_EQ(waitForExit(child, std::chrono::seconds(120)), 0);
    EXPECT_EQ(failures, 0) << firstFailure;
    EXPECT_EQ(store->totalMessageCount(), 1 + childMessages + rounds);
    EXPECT_EQ(store->fetchTemplates().size(), 6u);
}

} // namespace
} // namespace tessary::testing
