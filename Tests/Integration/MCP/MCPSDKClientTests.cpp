// The official MCP TypeScript SDK client (Node) drives tessary-mcp through every tool over a data
// directory seeded here: the demo workspace and an account of the Dovecot rig.
#include "MCPProcess.h"

#include "Demo/DemoDataSeeder.h"
#include "Platform/Json.h"
#include "Storage/LocalEncryptedSecretStore.h"
#include "Storage/MailStore.h"

#include "DovecotRig.h"
#include "MailModelBuilders.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tessary::testing {
namespace {

constexpr const char* user = "u94";

TEST(MCPSDKClient, InitializesListsToolsAndCallsEveryTool) {
    TemporaryDirectory data;
    MailStore store(data / "tessary.sqlite");
    DemoDataSeeder::seedDemoAccounts(store);
    std::vector<MailAccount> demo = store.fetchAccounts();
    ASSERT_EQ(demo.size(), 4u);

    MailAccount account = makeAccount(94, 9'000'000'000);
    account.id = Uuid::random();
    account.displayName = "Dovecot";
    account.emailAddress = std::string(user) + "@example.com";
    account.username = user;
    account.imapHost = "localhost";
    account.imapPort = DovecotRig::port("IMAPS_PORT");
    store.upsertAccount(account);
    LocalEncryptedSecretStore(data.path(), false).savePassword(DovecotRig::password(user), account.id);

    std::string subject = "sdk-" + Uuid::random().string();
    DovecotRig::deliver(user, subject);
    auto client = DovecotRig::loggedIn(user);
    IMAPSelectStatus status = client->examine("INBOX");
    std::uint32_t uid = client->searchAllUIDs(0).back();
    client->logout();
    MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
    inbox.uidValidity = status.uidValidity;
    store.upsertFolders({inbox});
    MailMessage message = makeMessage(inbox, uid, subject); // headers only, as a sync stores it
    store.upsertMessage(message);

    Json scenario = {
        {"dovecotEmail", account.emailAddress},
        {"messageId", message.id},
        {"subject", subject},
        // Fetched from the server on reading, without \Seen.
        {"expectedBody", "Hello.\r\n"},
        {"demoAccountEmail", demo.front().emailAddress},
        {"expectedDemoSync",
         {{"account_email", demo.front().emailAddress}, {"status", "error"}, {"error", "同步引擎暂不支持此操作"}}},
    };
    std::ofstream(data / "scenario.json") << json::writeCompact(scenario);

    std::vector<std::string> arguments = {requireRigValue("mcp-sdk", "NODE"), TESSARY_MCP_SDK_CLIENT};
    MCPProcess node(arguments, environmentWith({
                                   {"SDK_DIR", requireRigValue("mcp-sdk", "SDK_DIR")},
                                   {"TESSARY_MCP_PROGRAM", mcpProgram},
                                   {"MCP_DATA_DIR", data.path().string()},
                                   {"MCP_SCENARIO", (data / "scenario.json").string()},
                                   {"SSL_CERT_FILE", DovecotRig::value("CA_FILE")},
                               }));
    MCPProcess::Ending ending = node.finish();
    std::cout << ending.output;
    EXPECT_EQ(ending.status, 0) << ending.errors;
    EXPECT_NE(ending.output.find("ok close"), std::string::npos);

    // The flag went to the server; the local marks stayed local.
    auto server = DovecotRig::loggedIn(user);
    server->examine("INBOX");
    std::map<std::uint32_t, IMAPFlagState> flags = server->fetchFlags(uid, uid);
    server->logout();
    ASSERT_TRUE(flags.count(uid));
    EXPECT_TRUE(flags[uid].isRead);
    EXPECT_FALSE(flags[uid].isStarred);
    std::optional<MailMessage> stored = store.fetchMessageDetail(message.id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isRead);
    EXPECT_EQ(stored->privateNote, "ask the SDK");
    EXPECT_EQ(stored->colorLabel, MailLabelColor::orange);
}

} // namespace
} // namespace tessary::testing
