// The JSON-RPC line handler, the tool dispatch and what the tools share: the result envelope,
// account resolution and the message summary rows.
#include "MCP/TessaryMCPHandler.h"

#include "Content/SmartContentExtractor.h"
#include "MCP/MCPArguments.h"
#include "MCP/MCPToolError.h"
#include "Models/TessaryVersion.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <unordered_map>

namespace tessary {

namespace {

// The value of the escape "\uXXXX" starting at `at`, or -1 when there is none.
int unicodeEscapeAt(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    int value = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        char c = text[k];
        int digit = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The request with each escape of a lone UTF-16 surrogate (a client cut its text inside an emoji)
// written as U+FFFD, which the parser refuses otherwise; std::nullopt when it holds none.
std::optional<std::string> replacingLoneSurrogates(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!inString || c == '"') {
            inString = inString ? false : c == '"';
            continue;
        }
        if (c != '\\')
            continue;
        int unit = unicodeEscapeAt(text, i);
        if (unit < 0) {
            ++i; // another escape: its character is no quotation mark
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            int low = unicodeEscapeAt(text, i + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                i += 11;
                continue;
            }
        } else if (unit < 0xDC00 || unit > 0xDFFF) {
            i += 5;
            continue;
        }
        out.append(text.substr(copied, i - copied)).append("\\uFFFD");
        copied = i + 6;
        i += 5;
    }
    if (copied == 0)
        return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

// The SDK clients end the session at a message over 10 MiB. A tool's text keeps at most 8 MiB,
// and at most 9 MiB as the response line writes it (where quotation marks, backslashes, solidi and
// line breaks take two bytes and other control characters six).
constexpr std::size_t maximumToolTextBytes = 8 * 1024 * 1024;
constexpr std::size_t maximumToolTextWritten = 9 * 1024 * 1024;
// What a list row shows of a private note; read_message gives the note whole (within the cut).
constexpr std::size_t listedNoteBytes = 16 * 1024;

std::size_t writtenSize(unsigned char c) {
    switch (c) {
    case '"':
    case '\\':
    case '/':
    case '\b':
    case '\f':
    case '\n':
    case '\r':
    case '\t':
        return 2;
    default:
        return c < 0x20 ? 6 : 1;
    }
}

std::size_t writtenSize(std::string_view text) {
    std::size_t written = 0;
    for (unsigned char c : text)
        written += writtenSize(c);
    return written;
}

// What one byte of a string value costs in the tool's text (the JSON writers escape it as the
// response line does) and in the response line, which escapes that text again.
struct ByteCost {
    std::size_t text = 0;
    std::size_t line = 0;
};

ByteCost costOf(unsigned char c) {
    switch (writtenSize(c)) {
    case 1:
        return {1, 1};
    case 2:
        // "\n" becomes "\\n"; "\"", "\\" and "\/" become four bytes.
        return {2, c == '"' || c == '\\' || c == '/' ? std::size_t(4) : std::size_t(3)};
    default:
        return {6, 7}; // six bytes of a control escape, and its backslash escaped once more
    }
}

ByteCost costOf(std::string_view text) {
    ByteCost total;
    for (unsigned char c : text) {
        ByteCost cost = costOf(c);
        total.text += cost.text;
        total.line += cost.line;
    }
    return total;
}

// The mark of a cut string: the bytes it lost.
std::string truncationMarker(std::size_t omittedBytes) {
    return "\n[…内容过长，已截断 " + std::to_string(omittedBytes) + " 字节]";
}

// The length of the longest prefix of `text` of whole characters that costs at most `allowed`.
std::size_t affordablePrefix(const std::string& text, ByteCost allowed) {
    ByteCost spent;
    std::size_t end = 0;
    while (end < text.size()) {
        ByteCost cost = costOf(static_cast<unsigned char>(text[end]));
        if (spent.text + cost.text > allowed.text || spent.line + cost.line > allowed.line)
            break;
        spent.text += cost.text;
        spent.line += cost.line;
        ++end;
    }
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

void collectStrings(Json& value, std::vector<std::string*>& strings) {
    if (value.is_string())
        strings.push_back(value.get_ptr<std::string*>());
    else if (value.is_structured())
        for (Json& member : value)
            collectStrings(member, strings);
}

// Cuts the longest string values of `value`, each marked with what it lost, until its pretty text
// (`text`, as it stands now) keeps within both limits: the text stays one valid JSON value. False
// when the strings cannot give enough.
bool cutStringsToFit(Json& value, const std::string& text) {
    std::size_t written = writtenSize(text);
    // Signed: what must still go, in the text and in the line.
    std::int64_t overText = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(maximumToolTextBytes);
    std::int64_t overLine = static_cast<std::int64_t>(written) - static_cast<std::int64_t>(maximumToolTextWritten);
    std::vector<std::string*> strings;
    collectStrings(value, strings);
    std::stable_sort(strings.begin(), strings.end(),
                     [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
    for (std::string* string : strings) {
        if (overText <= 0 && overLine <= 0)
            return true;
        const ByteCost whole = costOf(*string);
        // The mark with the longest count it can carry.
        const ByteCost marker = costOf(truncationMarker(string->size()));
        if (whole.text <= marker.text)
            return false; // the rest are no longer than their mark
        auto room = [&](std::size_t cost, std::size_t markerCost, std::int64_t over) {
            std::int64_t left = static_cast<std::int64_t>(cost) - static_cast<std::int64_t>(markerCost) - std::max<std::int64_t>(over, 0);
            return static_cast<std::size_t>(std::max<std::int64_t>(left, 0));
        };
        const std::size_t kept =
            affordablePrefix(*string, {room(whole.text, marker.text, overText), room(whole.line, marker.line, overLine)});
        const std::size_t omitted = string->size() - kept;
        string->resize(kept);
        const ByteCost keptCost = costOf(*string);
        *string += truncationMarker(omitted);
        const ByteCost markerCost = costOf(truncationMarker(omitted));
        overText -= static_cast<std::int64_t>(whole.text) - static_cast<std::int64_t>(keptCost.text + markerCost.text);
        overLine -= static_cast<std::int64_t>(whole.line) - static_cast<std::int64_t>(keptCost.line + markerCost.line);
    }
    return overText <= 0 && overLine <= 0;
}

bool fitsToolText(const std::string& text) {
    return text.size() <= maximumToolTextBytes && writtenSize(text) <= maximumToolTextWritten;
}

// A text that is no JSON (an error description): cut at its end, at a character boundary.
std::string cappedToolText(std::string text) {
    std::size_t written = 0;
    std::size_t end = 0;
    while (end < text.size() && end < maximumToolTextBytes) {
        written += writtenSize(static_cast<unsigned char>(text[end]));
        if (written > maximumToolTextWritten)
            break;
        ++end;
    }
    if (end == text.size())
        return text;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    std::size_t omitted = text.size() - end;
    text.resize(end);
    text += truncationMarker(omitted);
    return text;
}

Json toolResult(std::string text, bool isError) {
    return {{"content", Json::array({{{"type", "text"}, {"text", cappedToolText(std::move(text))}}})},
            {"isError", isError}};
}

// A tool's value as its text: the pretty JSON, with the longest strings cut inside it where the
// whole would pass the limits, so the client can still parse it.
std::string toolValueText(Json value) {
    std::string text = json::writePretty(value);
    // Twice at most: sanitising text that is not UTF-8 can lengthen what the first cut counted.
    for (int round = 0; round < 2 && !fitsToolText(text); ++round) {
        if (!cutStringsToFit(value, text))
            break;
        text = json::writePretty(value);
    }
    return text;
}

} // namespace

TessaryMCPHandler::TessaryMCPHandler(MailStore& store, SecretStore& secretStore)
    : m_store(store), m_engine(store, secretStore) {}

TessaryMCPHandler::TessaryMCPHandler(MailStore& store, SecretStore& secretStore,
                                     MailSyncEngine::Options engineOptions)
    : m_store(store), m_engine(store, secretStore, std::move(engineOptions)) {}

std::optional<std::string> TessaryMCPHandler::handleLine(std::string_view line) {
    std::lock_guard lock(m_mutex);
    try {
        if (line.size() > maximumLineBytes)
            return makeErrorResponse(nullptr, -32700, "Parse error");
        std::string text = text::trimmed(line);
        if (text.empty())
            return std::nullopt;
        std::optional<Json> request = json::parse(text);
        if (!request) {
            if (std::optional<std::string> replaced = replacingLoneSurrogates(text))
                request = json::parse(*replaced);
        }
        if (!request || !request->is_object())
            return makeErrorResponse(nullptr, -32700, "Parse error");

        auto idMember = request->find("id");
        bool hasId = idMember != request->end();
        Json id = hasId ? *idMember : Json(nullptr);
        auto method = request->find("method");
        if (method == request->end() || !method->is_string()) {
            if (!hasId)
                return std::nullopt;
            return makeErrorResponse(id, -32600, "Invalid Request");
        }
        // A notification: never answered, whatever its method.
        if (!hasId)
            return std::nullopt;
        return handleRequest(*request, id);
    } catch (...) {
        // Serialisation of an id that JSON cannot hold (a number past the double range).
        return std::string();
    }
}

std::string TessaryMCPHandler::handleRequest(const Json& request, const Json& id) {
    const std::string& method = request["method"].get_ref<const std::string&>();
    auto paramsMember = request.find("params");
    Json params = paramsMember != request.end() && paramsMember->is_object() ? *paramsMember : Json::object();

    if (method == "initialize") {
        Json result = {
            {"protocolVersion", protocolVersion},
            {"capabilities", {{"tools", Json::object()}}},
            {"serverInfo", {{"name", serverName}, {"version", TessaryVersion::current}}},
        };
        return makeSuccessResponse(id, std::move(result));
    }
    if (method == "ping")
        return makeSuccessResponse(id, Json::object());
    if (method == "tools/list")
        return makeSuccessResponse(id, {{"tools", toolSchemas()}});
    if (method == "tools/call") {
        auto name = params.find("name");
        if (name == params.end() || !name->is_string())
            return makeErrorResponse(id, -32602, "Missing tool name");
        auto arguments = params.find("arguments");
        Json args = arguments != params.end() && arguments->is_object() ? *arguments : Json::object();
        return makeSuccessResponse(id, callTool(name->get<std::string>(), args));
    }
    return makeErrorResponse(id, -32601, "Method not found: " + mcp::escapingControlCharacters(method));
}

std::string TessaryMCPHandler::makeSuccessResponse(const Json& id, Json result) {
    Json response = {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
    return json::writeCompact(response);
}

std::string TessaryMCPHandler::makeErrorResponse(const Json& id, int code, std::string_view message) {
    Json response = {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
    return json::writeCompact(response);
}

Json TessaryMCPHandler::callTool(const std::string& name, const Json& args) {
    // Names are tested in the catalogue's order.
    Json value;
    try {
        if (name == "list_accounts")
            value = toolListAccounts();
        else if (name == "list_messages")
            value = toolListMessages(args);
        else if (name == "search_messages")
            value = toolSearchMessages(args);
        else if (name == "read_message")
            value = toolReadMessage(args);
        else if (name == "sync_accounts")
            value = toolSyncAccounts(args);
        else if (name == "send_email")
            value = toolSendEmail(args);
        else if (name == "mark_messages")
            value = toolMarkMessages(args);
        else if (name == "list_templates")
            value = toolListTemplates();
        else if (name == "save_template")
            value = toolSaveTemplate(args);
        else if (name == "delete_template")
            value = toolDeleteTemplate(args);
        else if (name == "set_email_label")
            value = toolSetEmailLabel(args);
        else if (name == "set_email_snooze")
            value = toolSetEmailSnooze(args);
        else if (name == "set_email_note")
            value = toolSetEmailNote(args);
        else if (name == "list_todo_emails")
            value = toolListTodoEmails(args);
        else
            return toolError("Unknown tool: " + name);
    } catch (const std::exception& error) {
        return toolError(error.what());
    } catch (...) {
        return toolError("unknown failure");
    }
    std::string text;
    try {
        text = toolValueText(std::move(value));
    } catch (const std::exception&) {
        text = value.dump();
    }
    return toolResult(std::move(text), false);
}

Json TessaryMCPHandler::toolError(std::string_view message) {
    // Descriptions quote what the client sent (names, ids, addresses) and what servers said.
    return toolResult("Error: " + mcp::escapingControlCharacters(message), true);
}

std::optional<Uuid> TessaryMCPHandler::resolveAccountIdStrict(const std::optional<std::string>& emailOrName,
                                                               const std::vector<MailAccount>& accounts) {
    if (!emailOrName)
        return std::nullopt;
    std::string wanted = text::trimmed(*emailOrName);
    if (wanted.empty())
        return std::nullopt;
    for (const MailAccount& account : accounts) {
        if (text::caseInsensitiveEquals(account.emailAddress, wanted) ||
            text::localizedCaseInsensitiveContains(account.displayName, wanted) ||
            text::caseInsensitiveEquals(account.id.string(), wanted))
            return account.id;
    }
    std::vector<std::string> addresses;
    for (const MailAccount& account : accounts)
        addresses.push_back(account.emailAddress);
    throw MCPToolError(MCPToolError::Kind::accountNotFound, wanted, text::joined(addresses, ", "));
}

Json TessaryMCPHandler::formatMessageSummaries(const std::vector<MailMessage>& messages,
                                               const std::vector<MailAccount>& accounts) {
    // The rows come without their notes (an empty one marks a row that has one): only the
    // beginning of each is read, a long one marked.
    std::vector<std::string> ids;
    for (const MailMessage& message : messages)
        if (message.privateNote)
            ids.push_back(message.id);
    std::unordered_map<std::string, std::string> notes;
    for (auto& [id, head] : m_store.fetchPrivateNoteHeads(ids, listedNoteBytes)) {
        const std::size_t whole = static_cast<std::size_t>(head.byteSize);
        notes.emplace(id, whole > head.text.size() ? head.text + truncationMarker(whole - head.text.size())
                                                   : std::move(head.text));
    }
    std::unordered_map<Uuid, const MailAccount*> accountsById;
    for (const MailAccount& account : accounts)
        accountsById.emplace(account.id, &account);
    Json rows = Json::array();
    for (const MailMessage& message : messages) {
        auto found = accountsById.find(message.accountId);
        const MailAccount* account = found == accountsById.end() ? nullptr : found->second;
        Json highlights = Json::array();
        for (const SmartHighlight& highlight : SmartContentExtractor::extract(message.subject, message.snippet))
            highlights.push_back({{"kind", rawValue(highlight.kind)}, {"value", highlight.copyValue}});
        rows.push_back({
            {"id", message.id},
            {"account_email", account ? account->emailAddress : ""},
            {"account_name", account ? account->displayName : ""},
            {"folder_role", rawValue(message.folderRole)},
            {"subject", message.subject},
            {"from", message.from.formattedRFC5322()},
            {"date", message.date.iso8601()},
            {"snippet", message.snippet},
            {"is_read", message.isRead},
            {"is_starred", message.isStarred},
            {"has_attachments", message.hasAttachments},
            {"color_label", message.colorLabel ? std::string(rawValue(*message.colorLabel)) : ""},
            {"snooze_until", message.snoozeUntil ? message.snoozeUntil->iso8601() : ""},
            {"private_note", notes.count(message.id) ? notes[message.id] : message.privateNote.value_or("")},
            {"smart_highlights", std::move(highlights)},
        });
    }
    return rows;
}

} // namespace tessary
