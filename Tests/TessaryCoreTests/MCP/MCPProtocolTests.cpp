// The JSON-RPC line handler: what each kind of line gets back, the exact bytes of a response and
// the tool catalogue as clients receive it.
#include "MCPHandlerFixture.h"

#include "Platform/Text.h"

#include <fstream>
#include <sstream>

namespace tessary::testing {
namespace {

using Json = JsonValue;

// One line for the handler and what must come back. The optional members tell three outcomes
// apart: no id means silence, an id with an error code means an error object, and an id alone
// means an empty result. A null id is a value of its own, Json(nullptr), and is not the same as an
// absent one.
struct ProtocolCase {
    std::string name;
    std::string line;
    // No output at all when absent.
    std::optional<Json> expectedId;
    std::optional<int> errorCode = std::nullopt;
    std::string errorMessage = {};
};

class ProtocolTable : public MCPHandlerFixture {
protected:
    // Builds account, folder and message from one another and stores them in that order, so a
    // row's parent is there before it. The returned copy gives callers the id to put into tool
    // arguments.
    MailMessage storeOneMessage() {
        MailAccount account = makeAccount(1);
        MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        MailMessage message = makeMessage(inbox, 1, "Plan");
        store.upsertAccount(account);
        store.upsertFolders({inbox});
        store.upsertMessage(message);
        return message;
    }
};

TEST_F(ProtocolTable, EachKindOfLineGetsItsAnswer) {
    // Lines that cannot be read as one JSON object get -32700 with a null id, even the batch that
    // carries id 1 inside it. Once the object is readable its id decides: method 5 is answered
    // with -32600 when an id is there and met with silence when none is. A null id still counts as
    // present. Params of the wrong shape end as a missing tool name, -32602.
    const std::vector<ProtocolCase> cases = {
        {"blank line", "", std::nullopt},
        {"spaces, tabs and a carriage return", " \t \r", std::nullopt},
        {"batch array", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", Json(nullptr), -32700, "Parse error"},
        {"bare number", "42", Json(nullptr), -32700, "Parse error"},
        {"truncated object", R"({"jsonrpc":"2.0","id":1,"method":"pi)", Json(nullptr), -32700, "Parse error"},
        {"comment is no JSON", R"({"id":1,"method":"ping"} // x)", Json(nullptr), -32700, "Parse error"},
        {"null id", R"({"jsonrpc":"2.0","id":null,"method":"ping"})", Json(nullptr)},
        {"numeric id", R"({"jsonrpc":"2.0","id":7,"method":"ping"})", Json(7)},
        {"string id", R"({"jsonrpc":"2.0","id":"abc","method":"ping"})", Json("abc")},
        {"no jsonrpc member", R"({"id":3,"method":"ping"})", Json(3)},
        {"method 5 with id", R"({"jsonrpc":"2.0","id":1,"method":5})", Json(1), -32600, "Invalid Request"},
        {"method 5 without id", R"({"jsonrpc":"2.0","method":5})", std::nullopt},
        {"method missing with id", R"({"jsonrpc":"2.0","id":2})", Json(2), -32600, "Invalid Request"},
        {"notification without id", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
        {"cancellation without id", R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{}})",
         std::nullopt},
        {"tools/call without id runs nothing",
         R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"list_accounts"}})", std::nullopt},
        {"notification name with id", R"({"jsonrpc":"2.0","id":4,"method":"notifications/initialized"})", Json(4),
         -32601, "Method not found: notifications/initialized"},
        {"unknown method", R"({"jsonrpc":"2.0","id":5,"method":"resources/list"})", Json(5), -32601,
         "Method not found: resources/list"},
        {"prompts", R"({"jsonrpc":"2.0","id":6,"method":"prompts/list"})", Json(6), -32601,
         "Method not found: prompts/list"},
        {"method names are case-sensitive", R"({"jsonrpc":"2.0","id":8,"method":"Ping"})", Json(8), -32601,
         "Method not found: Ping"},
        {"tools/call without params", R"({"jsonrpc":"2.0","id":9,"method":"tools/call"})", Json(9), -32602,
         "Missing tool name"},
        {"params not an object", R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":[1]})", Json(10),
         -32602, "Missing tool name"},
        {"name not a string", R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":3}})", Json(11),
         -32602, "Missing tool name"},
    };
    for (const ProtocolCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::optional<Json> response = request(testCase.line);
        if (!testCase.expectedId) {
            // The dump is streamed only when the expectation fails, which is exactly when there is
            // a response to read.
            EXPECT_FALSE(response) << response->dump();
            continue;
        }
        ASSERT_TRUE(response);
        // Three members leave room for jsonrpc, id and one of error or result, so finding one of
        // the two below also rules out the other.
        EXPECT_EQ(response->size(), 3u);
        EXPECT_EQ((*response)["jsonrpc"], "2.0");
        EXPECT_EQ((*response)["id"], *testCase.expectedId);
        // The id must come back in the type it was sent in: 7 as a number, "abc" as a string, and
        // a null id as neither.
        EXPECT_EQ((*response)["id"].is_string(), testCase.expectedId->is_string());
        EXPECT_EQ((*response)["id"].is_number(), testCase.expectedId->is_number());
        if (testCase.errorCode) {
            EXPECT_EQ((*response)["error"], Json({{"code", *testCase.errorCode}, {"message", testCase.errorMessage}}));
        } else {
            // The answered cases without an error code are all ping requests, whose result is an
            // empty object.
            EXPECT_EQ((*response)["result"], Json::object());
        }
    }
}

// An unknown method is a JSON-RPC error, but an unknown tool is a normal result flagged with
// isError, so the text reaches the client as tool output. The name differs from list_accounts in
// case alone, which shows that tools are looked up by exact spelling.
TEST_F(ProtocolTable, ToolNamesOutsideTheCatalogueAreToolErrorsNotProtocolErrors) {
    std::optional<Json> response =
        request(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"List_Accounts"}})");
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->contains("error"));
    EXPECT_EQ((*response)["result"],
              Json::parse(R"({"content":[{"type":"text","text":"Error: Unknown tool: List_Accounts"}],"isError":true})"));
}

// Params that are no object cost the call its tool name, but an array as arguments is ignored and
// the tool runs without any. This test stores no account, so the text is an empty JSON list.
TEST_F(ProtocolTable, ArgumentsThatAreNoObjectCountAsNone) {
    std::optional<Json> response = request(
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_accounts","arguments":[1,2]}})");
    ASSERT_TRUE(response);
    EXPECT_EQ((*response)["result"]["isError"], false);
    EXPECT_EQ((*response)["result"]["content"][0]["text"], "[]");
}

// The client asks for protocol version 2099-01-01 and is still answered 2024-11-05, without an
// error.
TEST_F(ProtocolTable, InitializeAnswersTheFixedResultWhateverTheClientAsks) {
    std::optional<std::string> line = handler.handleLine(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01","capabilities":{},"clientInfo":{"name":"x","version":"1"}}})");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->find('\n'), std::string::npos);
    // Searching for a space proves compact writing here because no string in the expected result
    // contains one.
    EXPECT_EQ(line->find(' '), std::string::npos);
    Json response = *json::parse(*line);
    EXPECT_EQ(response, Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{
        "protocolVersion":"2024-11-05","capabilities":{"tools":{}},
        "serverInfo":{"name":"tessary-mcp","version":"4.2.0"}}})"));
}

TEST_F(ProtocolTable, ResponsesAreOneCompactLineWithTheSolidusEscaped) {
    std::optional<std::string> line = handler.handleLine(R"({"id":"a/b","method":"ping"})");
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, R"({"jsonrpc":"2.0","id":"a\/b","result":{}})");

    std::optional<std::string> error = handler.handleLine(R"({"id":1,"method":"x/é"})");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: x\/é"}})");
}

TEST_F(ProtocolTable, ToolsListIsTheCatalogueWithEverySolidusEscaped) {
    std::optional<std::string> line = handler.handleLine(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->find('\n'), std::string::npos);
    // "/" only ever appears escaped on the wire.
    for (std::size_t at = line->find('/'); at != std::string::npos; at = line->find('/', at + 1))
        EXPECT_EQ((*line)[at - 1], '\\') << line->substr(at - 20, 40);
    EXPECT_NE(line->find(R"(inbox \/ sent \/ drafts)"), std::string::npos);
    EXPECT_NE(line->find(R"(如 {\"项目名\": \"Tessary\"})"), std::string::npos);

    std::ifstream file(std::string(TESSARY_FIXTURES_DIR) + "/mcp/tools-list.json");
    std::stringstream expected;
    expected << file.rdbuf();
    // Both sides are compared as parsed values, so the layout of the fixture file does not matter.
    Json response = *json::parse(*line);
    EXPECT_EQ(response["result"], *json::parse(expected.str()));
    EXPECT_EQ(response["result"].size(), 1u);
    const Json& tools = response["result"]["tools"];
    ASSERT_EQ(tools.size(), 14u);
    EXPECT_EQ(tools.front()["name"], "list_accounts");
    EXPECT_EQ(tools.back()["name"], "list_todo_emails");
    // Member order is part of what the arrays say: "required" keeps its order.
    EXPECT_EQ(tools[8]["inputSchema"]["required"], Json::array({"name", "subject", "body"}));
    // Tools without a mandatory argument leave the key out instead of carrying an empty array.
    EXPECT_FALSE(tools[0]["inputSchema"].contains("required"));
    EXPECT_FALSE(tools[7]["inputSchema"].contains("required"));
}

TEST_F(ProtocolTable, ALoneSurrogateEscapeDecodesAsAReplacementCharacterAndTheAnswerKeepsTheId) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"id":12,"method":"x\ud83d"})", "Method not found: x\xEF\xBF\xBD"},
        {R"({"id":12,"method":"\udc00x"})", "Method not found: \xEF\xBF\xBDx"},
        {R"({"id":12,"method":"\ud83d\ud83d\ude00"})", "Method not found: \xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {R"({"id":12,"method":"\ud83d\u0041"})", "Method not found: \xEF\xBF\xBD" "A"},
        {R"({"id":12,"method":"\\ud83d\ud83d"})", "Method not found: \\ud83d\xEF\xBF\xBD"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        std::optional<Json> response = request(line);
        ASSERT_TRUE(response);
        // A lone surrogate must not turn the line into a parse error, which would answer with a
        // null id that the client cannot match to its request.
        EXPECT_EQ((*response)["id"], 12);
        EXPECT_EQ((*response)["error"]["message"], message);
    }
    // Inside a tool's arguments: the note is stored with the replacement character.
    MailMessage message = storeOneMessage();
    std::optional<Json> response = request(R"({"id":"n","method":"tools/call","params":{"name":"set_email_note",)"
                                           R"("arguments":{"message_id":")" + message.id + R"(","note":"ok \ud83d"}}})");
    ASSERT_TRUE(response);
    EXPECT_EQ((*response)["id"], "n");
    EXPECT_EQ((*response)["result"]["isError"], false);
    EXPECT_EQ(store.fetchMessageDetail(message.id)->privateNote, "ok \xEF\xBF\xBD");
}

// How many bytes a text takes as a string of the response line.
std::size_t writtenSize(const std::string& text) {
    std::size_t size = 0;
    for (unsigned char c : text)
        size += c == '"' || c == '\\' || c == '/' || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f' ? 2
                : c < 0x20                                                                                       ? 6
                                                                                                                 : 1;
    return size;
}

// The text of a tool is JSON the client parses: past 8 MiB its longest strings are cut inside it
// (at a character boundary, each marked with the bytes it lost), so it still parses, within 8 MiB
// and 9 MiB as the line writes it.
TEST_F(ProtocolTable, AToolValuePastEightMiBIsCutInsideItsStringsAndStillParses) {
    MailMessage message = storeOneMessage();
    constexpr std::size_t mebibyte = 1024 * 1024;
    auto repeated = [](const std::string& piece, std::size_t bytes) {
        std::string text;
        while (text.size() < bytes)
            text += piece;
        return text;
    };
    struct Case {
        std::string name;
        std::string note;
        // The least the kept part of the note holds.
        std::size_t keptAtLeast;
    };
    // The allowance of 200 bytes covers the JSON around the note and the mark. Five MiB of
    // backslashes become 10 MiB of text and 20 MiB of line, so the line limit keeps about 9 / 4 =
    // 2.25 MiB of the note, less than the text limit alone would allow.
    const std::vector<Case> cases = {
        // Four-byte characters across the 8 MiB mark.
        {"emoji", repeated("\xF0\x9F\x98\x80", 9 * mebibyte), 8 * mebibyte - 200},
        // Each backslash is two bytes of the text and four of the line: the line's 9 MiB decide.
        {"backslashes", repeated("\\", 5 * mebibyte), 9 * mebibyte / 4 - 200},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Json arguments = {{"message_id", message.id}, {"note", testCase.note}};
        std::optional<std::string> line = handler.handleLine(json::writeCompact(tessary::Json{
            {"id", 1}, {"method", "tools/call"}, {"params", {{"name", "set_email_note"}, {"arguments", arguments}}}}));
        ASSERT_TRUE(line);
        EXPECT_LT(line->size(), 10 * mebibyte);
        Json response = Json::parse(*line);
        EXPECT_EQ(response["id"], 1);
        EXPECT_EQ(response["result"]["isError"], false);
        std::string text = response["result"]["content"][0]["text"].get<std::string>();
        // The limits are separate: one for the text as the client decodes it, one for the same
        // text after escaping.
        EXPECT_LE(text.size(), 8 * mebibyte);
        EXPECT_LE(writtenSize(text), 9 * mebibyte);
        std::optional<Json> value = json::parse(text);
        ASSERT_TRUE(value) << text.substr(text.size() - 200);
        EXPECT_EQ((*value)["status"], "updated");
        EXPECT_EQ((*value)["message_id"], message.id);
        std::string note = (*value)["private_note"].get<std::string>();
        // The search runs from the end, where the mark stands, and the mark brings its own line
        // break. The assertion after it keeps npos out of substr.
        std::size_t marker = note.rfind("\n[…内容过长，已截断 ");
        ASSERT_NE(marker, std::string::npos);
        std::string kept = note.substr(0, marker);
        // The number counts bytes of the note as it was sent, not of its escaped form, so kept and
        // lost bytes add up to the original size.
        EXPECT_EQ(note.substr(marker), "\n[…内容过长，已截断 " + std::to_string(testCase.note.size() - kept.size()) + " 字节]");
        EXPECT_EQ(testCase.note.compare(0, kept.size(), kept), 0);
        // Sanitising would change a cut that fell inside a four-byte character, so equality means
        // the kept part ends between characters.
        EXPECT_EQ(text::sanitizedUtf8(kept), kept);
        EXPECT_GE(kept.size(), testCase.keptAtLeast);
        // The note itself is stored whole.
        EXPECT_EQ(store.fetchMessageDetail(message.id)->privateNote->size(), testCase.note.size());
    }
    // A text within the limit is left as it is.
    EXPECT_EQ(value("set_email_note", {{"message_id", message.id}, {"note", "short"}})["private_note"], "short");
}

// After one note of 11 MiB every tool that shows it answers JSON that parses: the reading tool
// with the note cut inside it, the lists with only its first 16 KiB (read without the rest) and
// the same mark.
TEST_F(ProtocolTable, EveryResultParsesAfterAnElevenMiBNote) {
    MailMessage message = storeOneMessage();
    message.textBody = "The plan.";
    message.isBodyLoaded = true; // read here, without a server
    store.upsertMessage(message);
    // A lead byte first, so that 16 KiB end inside a four-byte character.
    std::string note = "a";
    while (note.size() < 11 * 1024 * 1024)
        note += "\xF0\x9F\x98\x80";
    store.setMessageNote(message.id, note);
    // 1 + 4 * 4095 is 16,381; the next character would end at 16,385, one byte past the limit.
    const std::size_t listedKept = 1 + 4 * 4095; // 16,384 bytes less the character they would split
    // The mark counts what is missing from the whole note, 11,534,337 - 16,381 = 11,517,956 bytes,
    // so a list needs the full length as well as the beginning.
    const std::string listedNote =
        note.substr(0, listedKept) + "\n[…内容过长，已截断 " + std::to_string(note.size() - listedKept) + " 字节]";
    struct Case {
        const char* tool;
        JsonValue arguments;
    };
    const Case lists[] = {
        {"list_messages", {{"limit", 50}}},
        {"list_messages", {{"folder_role", "all"}, {"limit", 50}}},
        {"search_messages", {{"query", "Plan"}}},
        {"list_todo_emails", JsonValue::object()},
    };
    for (const Case& c : lists) {
        SCOPED_TRACE(c.tool + c.arguments.dump());
        ToolOutcome outcome = call(c.tool, c.arguments);
        ASSERT_FALSE(outcome.isError) << outcome.text;
        ASSERT_EQ(outcome.value.size(), 1u) << outcome.text.substr(0, 300);
        EXPECT_EQ(outcome.value[0]["private_note"], listedNote);
        EXPECT_EQ(outcome.value[0]["subject"], "Plan");
    }
    ToolOutcome read = call("read_message", {{"message_id", message.id}});
    ASSERT_FALSE(read.isError) << read.text.substr(0, 300);
    ASSERT_TRUE(read.value.is_object()) << read.text.substr(read.text.size() - 300);
    EXPECT_EQ(read.value["subject"], "Plan");
    const std::string shown = read.value["private_note"].get<std::string>();
    // One mark means the note was cut once. Two failed searches would also be equal, so the next
    // line makes sure there is a mark at all.
    EXPECT_EQ(shown.rfind("\n[…内容过长，已截断 "), shown.find("\n[…内容过长，已截断 "));
    EXPECT_NE(shown.find("\n[…内容过长，已截断 "), std::string::npos);
    // Reading keeps far more than the 16 KiB of the lists; the bound leaves slack below the 8 MiB
    // a tool text may hold.
    EXPECT_GT(shown.size(), 7u * 1024 * 1024);
    // A list of notes within the limit shows them whole.
    store.setMessageNote(message.id, std::string("short note"));
    EXPECT_EQ(call("list_messages").value[0]["private_note"], "short note");
}

// No initialize precedes either request and both are answered in full, so the handshake is not a
// condition the handler enforces.
TEST_F(ProtocolTable, MethodsWorkInAnyOrderWithoutInitialize) {
    std::optional<Json> list = request(R"({"id":1,"method":"tools/list"})");
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)["result"]["tools"].size(), 14u);
    std::optional<Json> call = request(R"({"id":2,"method":"tools/call","params":{"name":"list_templates"}})");
    ASSERT_TRUE(call);
    EXPECT_EQ((*call)["result"]["isError"], false);
}

} // namespace
} // namespace tessary::testing
