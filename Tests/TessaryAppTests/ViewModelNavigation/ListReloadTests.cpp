// Navigation reloads the list from the store; opening a tool page drops a load still under way.
#include "StoredWorkspace.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"

#include <algorithm>

namespace tessary {
namespace {

using testing::waitUntil;

// The account, inbox and message 1 are stored before a test calls `started`, so the model's first
// list has a row. Each test then writes further messages through `seed`, behind the model's back.
// Such a row can reach the list only by a fresh read of the store, which is how `listed` tells a
// reload from a list left as it was.
class NavigationLoads : public testing::StoredWorkspace {
protected:
    void SetUp() override {
        StoredWorkspace::SetUp();
        seed->upsertAccount(account);
        seed->upsertFolders({inbox});
        seed->upsertMessage(stored(1, "first"));
    }
    MailMessage stored(std::uint32_t uid, const std::string& subject) const {
        MailMessage message = testing::makeMessage(inbox, uid, subject);
        message.textBody = "Body of " + subject;
        message.isBodyLoaded = true;
        return message;
    }
    bool listed(const MailViewModel& model, std::uint32_t uid) const {
        // The id is built from the inbox and the uid, so a message with the same uid in another
        // folder does not count as listed.
        const std::string id = MailMessage::identifier(inbox.id, uid);
        return std::any_of(model.list().messages().begin(), model.list().messages().end(),
                           [&](const MailMessage& message) { return message.id == id; });
    }

    // Declared before `inbox`, whose initializer reads it; members are initialized in declaration
    // order.
    MailAccount account = testing::makeAccount(1);
    MailFolder inbox = testing::makeFolder(account, "INBOX", FolderRole::inbox);
};

TEST_F(NavigationLoads, NavigatingToTheShownMailboxReloadsItsList) {
    MailViewModel& model = started();
    ASSERT_TRUE(listed(model, 1));
    seed->upsertMessage(stored(2, "second"));
    // The current selection is passed back in, so nothing about the target changes. Message 2 can
    // appear only if `show` reloads even then.
    model.navigation().show(model.navigation().selection());
    EXPECT_TRUE(waitUntil([&] { return listed(model, 2); }));
}

// A caller that goes on after `show` (mark all read, the on-demand folder sync) sees the new list.
TEST_F(NavigationLoads, ShowingAMailboxEndsOnceItsListHasPublished) {
    MailViewModel& model = started();
    const MailFolder archive = testing::makeFolder(account, "Archive", FolderRole::archive);
    seed->upsertFolders({inbox, archive});
    MailMessage archived = testing::makeMessage(archive, 9, "archived");
    seed->upsertMessage(archived);
    ASSERT_TRUE(listed(model, 1));

    std::vector<std::string> seenAtTheEnd;
    ASSERT_TRUE(testing::finish([&]() -> QCoro::Task<> {
        co_await model.navigation().show(SidebarSelection::folder(archive.id));
        // The ids are copied right after the `co_await`, with no further waiting, so they show the
        // list as it stood when `show` ended. Message 1 of the inbox must be gone by then and
        // message 9 of the archive present.
        for (const MailMessage& message : model.list().messages()) seenAtTheEnd.push_back(message.id);
    }));
    EXPECT_EQ(seenAtTheEnd, std::vector<std::string>{archived.id});
}

TEST_F(NavigationLoads, AToolPageOpenedDuringALoadKeepsItsResultOut) {
    MailViewModel& model = started();
    seed->upsertMessage(stored(2, "second"));
    // The task is not awaited, so `openTool` is called while this load is still under way.
    model.navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    model.navigation().openTool(WorkspaceToolPage::rules);
    // Something that must not happen cannot be waited for, so the load gets half a second in which
    // a late result would show up.
    testing::spinFor(std::chrono::milliseconds(500));
    EXPECT_FALSE(listed(model, 2));
    EXPECT_EQ(model.navigation().selection(), SidebarSelection::tool(WorkspaceToolPage::rules));

    // Back on a mailbox, the list loads again.
    model.navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    EXPECT_TRUE(waitUntil([&] { return listed(model, 2); }));
}

} // namespace
} // namespace tessary
