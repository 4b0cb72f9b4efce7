// The official MCP TypeScript SDK client (Node) drives tessary-mcp through every tool over a data
// directory seeded here: the demo workspace and an account of the Dovecot rig.
#include "MCPProcess.h"

#include "Demo/DemoDataSeeder.h"
#include "MIME/MIMEParser.h"
#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Storage/LocalEncryptedSecretStore.h"
#include "Storage/MailStore.h"

#include "DovecotRig.h"
#include "MailModelBuilders.h"
#include "SMTPRig.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tessary::testing {
namespace {

constexpr const char* user = "u94";

// A demo account (never contacted) with one stored message, in a data directory.
struct MessageInDataDirectory {
    explicit MessageInDataDirectory(const std::filesystem::path& directory) {
        MailStore store(directory / "tessary.sqlite");
        MailAccount account = makeAccount(1);
        account.isDemo = true;
        MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        message = makeMessage(inbox, 1, "Long answers");
        message.textBody = "Stored body.";
        message.isBodyLoaded = true;
        store.upsertAccount(account);
        store.upsertFolders({inbox});
        store.upsertMessage(message);
    }
    MailMessage message;
};

TEST(MCPSDKClient, InitializesListsToolsAndCallsEveryTool) {
    TemporaryDirectory data;
    SMTPRig smtp;
    // tessary-mcp trusts the two rigs' test CAs through OpenSSL's CA-file variable.
    std::ofstream(data / "test-cas.pem") << files::readFile(DovecotRig::value("CA_FILE")).value_or("")
                                         << files::readFile(requireRigValue("smtp", "SMTP_CA_FILE")).value_or("");
    MailStore store(data / "tessary.sqlite");
    DemoDataSeeder::seedDemoAccounts(store);
    std::vector<MailAccount> demo = store.fetchAccounts();
    ASSERT_EQ(demo.size(), 4u);

    MailAccount account = makeAccount(94, 9'000'000'000);
    account.id = Uuid::random();
    account.displayName = "Dovecot";
    // The SMTP rig files what it receives by sender address: one no other run uses.
    account.emailAddress = SMTPRig::uniqueAddress(user);
    account.username = user;
    account.imapHost = "localhost";
    account.imapPort = DovecotRig::port("IMAPS_PORT");
    account.smtpHost = "127.0.0.1";
    account.smtpPort = smtp.port(SMTPRig::Listener::tls);
    account.smtpSecurity = SecurityMode::implicitTLS;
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
    inbox.highestUID = uid; // synced once before: mail above it counts as new
    store.upsertFolders({inbox});
    MailMessage message = makeMessage(inbox, uid, subject); // headers only, as a sync stores it
    store.upsertMessage(message);
    // On the server only: the next sync brings it.
    std::string newSubject = "sdk-new-" + Uuid::random().string();
    DovecotRig::deliver(user, newSubject);

    // One account whose password is wrong and one that is disabled, after the others.
    MailAccount wrongPassword = account;
    wrongPassword.id = Uuid::random();
    wrongPassword.displayName = "Wrong password";
    wrongPassword.emailAddress = "u96-wrong@example.com";
    wrongPassword.username = "u96";
    wrongPassword.createdAt = account.createdAt.addingSeconds(1);
    store.upsertAccount(wrongPassword);
    LocalEncryptedSecretStore(data.path(), false).savePassword("not-the-password", wrongPassword.id);
    MailAccount disabled = makeAccount(97, 9'000'000'010);
    disabled.id = Uuid::random();
    disabled.emailAddress = "disabled@example.com";
    disabled.isEnabled = false;
    store.upsertAccount(disabled);
    Json enabledEmails = Json::array();
    for (const MailAccount& stored : store.fetchAccounts())
        if (stored.isEnabled)
            enabledEmails.push_back(stored.emailAddress);

    Json scenario = {
        {"dovecotEmail", account.emailAddress},
        {"dovecotAccountId", account.id.string()},
        {"messageId", message.id},
        {"subject", subject},
        // Fetched from the server on reading, without \Seen.
        {"expectedBody", "Hello.\r\n"},
        {"demoAccountEmail", demo.front().emailAddress},
        {"disabledEmail", disabled.emailAddress},
        {"enabledEmails", enabledEmails},
        {"newSubject", newSubject},
    };
    std::ofstream(data / "scenario.json") << json::writeCompact(scenario);

    std::vector<std::string> arguments = {requireRigValue("mcp-sdk", "NODE"), TESSARY_MCP_SDK_CLIENT};
    MCPProcess node(arguments, environmentWith({
                                   {"SDK_DIR", requireRigValue("mcp-sdk", "SDK_DIR")},
                                   {"TESSARY_MCP_PROGRAM", mcpProgram},
                                   {"MCP_DATA_DIR", data.path().string()},
                                   {"MCP_SCENARIO", (data / "scenario.json").string()},
                                   {"SSL_CERT_FILE", (data / "test-cas.pem").string()},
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
    // Both messages went out: recipients from To and Cc, the template filled in.
    std::optional<ReceivedMessage> first = smtp.received(account.emailAddress, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rcptTos, (std::vector<std::string>{"ann@example.com", "bob@example.com", "carol@example.com"}));
    EXPECT_NE(first->data.find("Subject: Quick Follow-Up: Tessary"), std::string::npos) << first->data;
    std::string firstBody = MIMEParser::parse(bytesFromString(first->data), "sent").textBody.value_or("");
    EXPECT_EQ(firstBody.rfind("Hi Ann Example,", 0), 0u) << firstBody;
    EXPECT_NE(firstBody.find("follow up on Tessary"), std::string::npos) << firstBody;
    EXPECT_NE(firstBody.find("Best regards,\nDovecot"), std::string::npos) << firstBody;
    std::optional<ReceivedMessage> second = smtp.received(account.emailAddress, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->rcptTos, std::vector<std::string>{"dan@example.com"});
    EXPECT_EQ(MIMEParser::parse(bytesFromString(second->data), "sent").textBody.value_or(""), "Plain body");
    EXPECT_NE(second->data.find("Subject: =?"), std::string::npos) << "（无主题） is encoded";
    // The local Sent copies of both.
    std::vector<MailMessage> sentCopies = store.fetchMessages(MailStore::MessageQuery{
        .folderRole = FolderRole::sent, .accountId = account.id});
    EXPECT_EQ(sentCopies.size(), 2u);

    std::optional<MailMessage> stored = store.fetchMessageDetail(message.id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isRead);
    EXPECT_EQ(stored->privateNote, "ask the SDK");
    EXPECT_EQ(stored->colorLabel, MailLabelColor::orange);
}

// The SDK client ends its session at a message past 10 MiB; a tool's value is cut inside its
// strings to 8 MiB, so after a huge note every result still parses and the calls after it go on.
TEST(MCPSDKClient, AfterANotePastTheClientsMessageCapEveryResultParsesAndTheSessionGoesOn) {
    TemporaryDirectory data;
    MessageInDataDirectory seeded(data.path());
    std::vector<std::string> arguments = {requireRigValue("mcp-sdk", "NODE"), TESSARY_MCP_SDK_LONG_ANSWER};
    MCPProcess node(arguments, environmentWith({
                                   {"SDK_DIR", requireRigValue("mcp-sdk", "SDK_DIR")},
                                   {"TESSARY_MCP_PROGRAM", mcpProgram},
                                   {"MCP_DATA_DIR", data.path().string()},
                                   {"MESSAGE_ID", seeded.message.id},
                               }));
    MCPProcess::Ending ending = node.finish();
    std::cout << ending.output;
    EXPECT_EQ(ending.status, 0) << ending.errors;
    EXPECT_NE(ending.output.find("ok close"), std::string::npos);
}

} // namespace
} // namespace tessary::testing
