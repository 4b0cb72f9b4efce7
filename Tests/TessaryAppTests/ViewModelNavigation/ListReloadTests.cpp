// Navigation reloads the list from the store; opening a tool page drops a load still under way.
#include "StoredWorkspace.h"

#include <algorithm>

namespace tessary {
namespace {

using testing::waitUntil;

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
        const std::string id = MailMessage::identifier(inbox.id, uid);
        return std::any_of(model.messages().begin(), model.messages().end(),
                           [&](const MailMessage& message) { return message.id == id; });
    }

    MailAccount account = testing::makeAccount(1);
    MailFolder inbox = testing::makeFolder(account, "INBOX", FolderRole::inbox);
};

TEST_F(NavigationLoads, NavigatingToTheShownMailboxReloadsItsList) {
    MailViewModel& model = started();
    ASSERT_TRUE(listed(model, 1));
    seed->upsertMessage(stored(2, "second"));
    model.navigate(model.selection());
    EXPECT_TRUE(waitUntil([&] { return listed(model, 2); }));
}

TEST_F(NavigationLoads, AToolPageOpenedDuringALoadKeepsItsResultOut) {
    MailViewModel& model = started();
    seed->upsertMessage(stored(2, "second"));
    model.navigate(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    model.openTool(WorkspaceToolPage::rules);
    testing::spinFor(std::chrono::milliseconds(500));
    EXPECT_FALSE(listed(model, 2));
    EXPECT_EQ(model.selection(), SidebarSelection::tool(WorkspaceToolPage::rules));

    // Back on a mailbox, the list loads again.
    model.navigate(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    EXPECT_TRUE(waitUntil([&] { return listed(model, 2); }));
}

} // namespace
} // namespace tessary
