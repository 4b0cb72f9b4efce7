// The tessary-mcp program as a client meets it: start-up, the line loop, the end of input, and
// a data directory shared with another process that writes the same store and vault.
#include "MCPProcess.h"

#include "Demo/DemoDataSeeder.h"
#include "Models/TessaryVersion.h"
#include "Platform/Json.h"
#include "Storage/LocalEncryptedSecretStore.h"
#include "Storage/MailStore.h"

#include "DovecotRig.h"
#include "MailModelBuilders.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tessary::testing {
namespace {

Json resultOf(const std::string& line) {
    std::optional<Json> response = json::parse(line);
    if (!response)
        throw std::runtime_error("not JSON: " + line);
    return (*response)["result"];
}

Json toolValue(MCPProcess& process, const std::string& tool, const Json& arguments) {
    Json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                    {"params", {{"name", tool}, {"arguments", arguments}}}};
    Json result = resultOf(process.request(json::writeCompact(request)));
    std::string text = result["content"][0]["text"].get<std::string>();
    EXPECT_EQ(result["isError"], false) << tool << ": " << text;
    return json::parse(text).value_or(Json());
}

TEST(MCPProgram, EmptyInputGivesNoOutputAndExitStatusZero) {
    TemporaryDirectory data;
    auto process = MCPProcess::start(data.path());
    MCPProcess::Ending ending = process->finish();
    EXPECT_EQ(ending.output, "");
    EXPECT_EQ(ending.errors, "");
    EXPECT_EQ(ending.status, 0);
    // The store was opened (and created) in the chosen directory.
    EXPECT_TRUE(std::filesystem::exists(data / "tessary.sqlite"));
}

// Asked from a terminal with a fresh home: the answer on standard output and status 0, with standard
// input left open (nothing waits on it) and nothing made in the home folder (no data folder, no store).
TEST(MCPProgram, HelpAndVersionAnswerOnStandardOutputAndTouchNoStore) {
    struct Case {
        const char* argument;
        std::string firstLine;
    };
    const Case cases[] = {
        {"--help", "Usage: tessary-mcp"},
        {"--version", "tessary-mcp " + std::string(TessaryVersion::current)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        TemporaryDirectory home;
        const char* path = std::getenv("PATH");
        MCPProcess process({mcpProgram, c.argument}, {"HOME=" + home.path().string(), std::string("PATH=") + (path ? path : "")});
        std::vector<std::string> lines;
        while (std::optional<std::string> line = process.readLine(std::chrono::seconds(20)))
            lines.push_back(*line);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.firstLine);
        if (std::string(c.argument) == "--help") {
            const std::string all = json::writeCompact(Json(lines));
            EXPECT_NE(all.find("--version"), std::string::npos);
            EXPECT_NE(all.find("TESSARY_STORAGE_DIR"), std::string::npos);
        } else {
            EXPECT_EQ(lines.size(), 1u);
        }
        MCPProcess::Ending ending = process.finish();
        EXPECT_EQ(ending.errors, "");
        EXPECT_EQ(ending.status, 0);
        EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "something was made in the home folder";
    }
}

TEST(MCPProgram, ADataDirectoryThatCannotBeCreatedFailsTheStartUp) {
    TemporaryDirectory data;
    std::ofstream(data / "plain-file") << "not a folder";
    // A path under a regular file cannot be created, not even by root.
    auto process = MCPProcess::start(data / "plain-file" / "Tessary");
    MCPProcess::Ending ending = process->finish();
    EXPECT_EQ(ending.output, "");
    EXPECT_EQ(ending.errors.rfind("tessary-mcp startup error: ", 0), 0u) << ending.errors;
    EXPECT_GT(ending.errors.size(), std::string("tessary-mcp startup error: \n").size());
    EXPECT_EQ(ending.errors.back(), '\n');
    EXPECT_EQ(ending.errors.find('\n'), ending.errors.size() - 1);
    EXPECT_EQ(ending.status, 1);
}

TEST(MCPProgram, AnswersLineByLineSkippingBlankLinesAndNotifications) {
    TemporaryDirectory data;
    auto process = MCPProcess::start(data.path());
    process->write("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\r\n"
                   "\n"
                   "   \n"
                   "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
                   "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\r\n"
                   "not json\n"
                   "{\"jsonrpc\":\"2.0\",\"id\":\"last\",\"method\":\"ping\"}"); // no terminator
    MCPProcess::Ending ending = process->finish();
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(ending.errors, "");
    std::vector<std::string_view> lines = text::split(ending.output, '\n');
    ASSERT_EQ(lines.size(), 5u) << ending.output; // four answers and the empty rest after the last line feed
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ((*json::parse(lines[0]))["result"]["serverInfo"]["name"], "tessary-mcp");
    EXPECT_EQ(lines[1], R"({"jsonrpc":"2.0","id":2,"result":{}})");
    EXPECT_EQ(lines[2], R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
    EXPECT_EQ(lines[3], R"({"jsonrpc":"2.0","id":"last","result":{}})");
}

TEST(MCPProgram, InvalidUTF8IsReplacedNotRefused) {
    TemporaryDirectory data;
    auto process = MCPProcess::start(data.path());
    std::string line = process->request("{\"id\":1,\"method\":\"x\xff\"}");
    EXPECT_EQ(line, "{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32601,\"message\":\"Method not found: x\xEF\xBF\xBD\"}}");
}

// A line past 16 MiB is answered with the parse error while it is read and dropped, never held
// whole; the next line is answered as usual. A line of 16 MiB exactly is still a request.
TEST(MCPProgram, ALinePastSixteenMiBIsRefusedUnheldAndTheNextLineIsAnswered) {
    TemporaryDirectory data;
    auto process = MCPProcess::start(data.path());
    constexpr std::size_t mebibyte = 1024 * 1024;
    // A request that would be answered were it read whole.
    auto padded = [](const std::string& id, std::size_t bytes) {
        std::string head = "{\"id\":" + id + ",\"method\":\"ping\",\"params\":{\"pad\":\"";
        std::string tail = "\"}}";
        return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
    };
    EXPECT_EQ(process->request(R"({"id":0,"method":"ping"})"), R"({"jsonrpc":"2.0","id":0,"result":{}})");
    std::size_t before = process->peakResidentBytes();
    process->write(padded("1", 100 * mebibyte) + "\n");
    EXPECT_EQ(process->readLine(), R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
    EXPECT_EQ(process->request(R"({"id":2,"method":"ping"})"), R"({"jsonrpc":"2.0","id":2,"result":{}})");
    // Far less than the line: what the program keeps of it is the limit and the read buffer. Under
    // AddressSanitizer freed buffers stay resident in its quarantine, and under ThreadSanitizer the
    // shadow of the memory the line passed through stays with them, so the figure says nothing there.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(process->peakResidentBytes(), before + 48 * mebibyte)
        << before / mebibyte << " MiB before the line";
#else
    (void)before;
#endif

    EXPECT_EQ(process->request(padded("3", 16 * mebibyte) + "\r"), R"({"jsonrpc":"2.0","id":3,"result":{}})");
    EXPECT_EQ(process->request(padded("4", 16 * mebibyte + 1)),
              R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
    EXPECT_EQ(process->request(R"({"id":5,"method":"ping"})"), R"({"jsonrpc":"2.0","id":5,"result":{}})");
    EXPECT_EQ(process->finish().status, 0);
}

// The application (here: this test process) and tessary-mcp work on one data directory at once:
// each sees what the other committed, and a secret saved after tessary-mcp started is used by it
// (to fetch a body without \\Seen and to push a star).
TEST(MCPProgram, SharesTheDataDirectoryWithAnotherWritingProcess) {
    TemporaryDirectory data;
    MailStore store(data / "tessary.sqlite");
    DemoDataSeeder::seedDemoAccounts(store);
    auto process = MCPProcess::start(data.path(), {{"SSL_CERT_FILE", DovecotRig::value("CA_FILE")}});

    // Written here, read there.
    MailAccount account = makeAccount(40, 9'000'000'000);
    account.id = Uuid::random();
    account.displayName = "Shared";
    account.emailAddress = "u95@example.com";
    account.username = "u95";
    account.imapHost = "localhost";
    account.imapPort = DovecotRig::port("IMAPS_PORT");
    store.upsertAccount(account);
    auto client = DovecotRig::loggedIn("u95");
    IMAPSelectStatus status = client->examine("INBOX");
    client->logout();
    MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
    inbox.uidValidity = status.uidValidity;
    store.upsertFolders({inbox});
    std::string subject = "shared-" + Uuid::random().string();
    DovecotRig::deliver("u95", subject);
    auto check = DovecotRig::loggedIn("u95");
    check->examine("INBOX");
    std::vector<std::uint32_t> uids = check->searchAllUIDs(0);
    check->logout();
    ASSERT_FALSE(uids.empty());
    MailMessage message = makeMessage(inbox, uids.back(), subject);
    store.upsertMessage(message);

    Json found = toolValue(*process, "search_messages", {{"query", subject}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["id"], message.id);
    EXPECT_EQ(found[0]["account_name"], "Shared");

    // Written there, read here.
    toolValue(*process, "set_email_note", {{"message_id", message.id}, {"note", "from the MCP client"}});
    toolValue(*process, "set_email_label", {{"message_id", message.id}, {"label", "green"}});
    std::optional<MailMessage> stored = store.fetchMessageDetail(message.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->privateNote, "from the MCP client");
    EXPECT_EQ(stored->colorLabel, MailLabelColor::green);

    // The password enters the vault only now, from this process; tessary-mcp's push uses it.
    LocalEncryptedSecretStore vault(data.path(), false);
    vault.savePassword(DovecotRig::password("u95"), account.id);
    Json read = toolValue(*process, "read_message", {{"message_id", message.id}});
    EXPECT_EQ(read["text_body"], "Hello.\r\n");
    EXPECT_EQ(read["is_read"], false);
    EXPECT_TRUE(store.fetchMessageDetail(message.id)->isBodyLoaded);
    EXPECT_EQ(toolValue(*process, "mark_messages", {{"message_ids", {message.id}}, {"is_starred", true}}),
              Json({{"updated", 1}}));
    EXPECT_TRUE(store.fetchMessageDetail(message.id)->isStarred);
    auto server = DovecotRig::loggedIn("u95");
    server->examine("INBOX");
    std::map<std::uint32_t, IMAPFlagState> flags = server->fetchFlags(message.uid, message.uid);
    server->logout();
    ASSERT_TRUE(flags.count(message.uid));
    EXPECT_TRUE(flags[message.uid].isStarred);
    EXPECT_FALSE(flags[message.uid].isRead);

    MCPProcess::Ending ending = process->finish();
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(ending.errors, "");
}

} // namespace
} // namespace tessary::testing
