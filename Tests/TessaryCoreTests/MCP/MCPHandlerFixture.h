// A handler over an in-memory store with a few helpers to send request lines and call tools.
#pragma once

#include "MCP/TessaryMCPHandler.h"
#include "Platform/Json.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"

#include "MailModelBuilders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessary::testing {

// Parsed answers compare without regard to member order, which the protocol leaves open.
using JsonValue = nlohmann::json;

struct ToolOutcome {
    bool isError = false;
    std::string text;
    // The text parsed as JSON (null when it is an error text).
    JsonValue value;
};

struct MCPHandlerFixture : ::testing::Test {
    MailStore store{MailStore::InMemory{}};
    InMemorySecretStore secrets;
    TessaryMCPHandler handler{store, secrets};

    // The response of one line, parsed; std::nullopt when there was no output.
    std::optional<JsonValue> request(const std::string& line) {
        std::optional<std::string> response = handler.handleLine(line);
        if (!response)
            return std::nullopt;
        std::optional<Json> parsed = json::parse(*response);
        EXPECT_TRUE(parsed) << *response;
        return JsonValue(parsed.value_or(Json()));
    }

    ToolOutcome call(const std::string& tool, const JsonValue& arguments = JsonValue::object()) {
        Json line = {{"jsonrpc", "2.0"},
                     {"id", 1},
                     {"method", "tools/call"},
                     {"params", {{"name", tool}, {"arguments", arguments}}}};
        std::optional<JsonValue> response = request(json::writeCompact(line));
        EXPECT_TRUE(response && response->contains("result")) << tool;
        if (!response || !response->contains("result"))
            return {.isError = true};
        const JsonValue& result = (*response)["result"];
        EXPECT_EQ(result["content"].size(), 1u);
        EXPECT_EQ(result["content"][0]["type"], "text");
        ToolOutcome outcome{.isError = result["isError"].get<bool>(),
                            .text = result["content"][0]["text"].get<std::string>()};
        if (!outcome.isError)
            outcome.value = JsonValue(json::parse(outcome.text).value_or(Json()));
        return outcome;
    }

    // The value of a tool that must succeed.
    JsonValue value(const std::string& tool, const JsonValue& arguments = JsonValue::object()) {
        ToolOutcome outcome = call(tool, arguments);
        EXPECT_FALSE(outcome.isError) << tool << ": " << outcome.text;
        return outcome.value;
    }

    // The error text of a tool that must fail, without the "Error: " prefix.
    std::string error(const std::string& tool, const JsonValue& arguments = JsonValue::object()) {
        ToolOutcome outcome = call(tool, arguments);
        EXPECT_TRUE(outcome.isError) << tool << ": " << outcome.text;
        EXPECT_EQ(outcome.text.rfind("Error: ", 0), 0u) << outcome.text;
        return outcome.text.size() >= 7 ? outcome.text.substr(7) : outcome.text;
    }
};

} // namespace tessary::testing
