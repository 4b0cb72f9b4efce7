// Texts of the mail tools' own failures (Chinese only, like every text of the MCP server).
#include "MCP/MCPToolError.h"

namespace tessary {

namespace {

using Code = MCPToolError::Kind;

// Builds the full sentence from the kind. `value` is the text the failure is about, such as an id
// or a name, and is ignored by kinds that have nothing to quote. Both views are copied into the
// result, so they need to live only for the call.
std::string describe(Code kind, std::string_view value, std::string_view accounts) {
    // There is no default label, which lets compilers that check enum switches point out a kind
    // added without a text.
    switch (kind) {
    case Code::emptyQuery:
        return std::string("query 参数不能为空");
    case Code::readMissingMessageId:
        return std::string("缺少 message_id 参数");
    case Code::readMessageNotFound:
        return std::string("未找到邮件：") + std::string(value);
    case Code::noAccounts:
        return std::string("Tessary 中尚未配置任何邮箱账号");
    case Code::noRecipients:
        return std::string("请至少提供一位有效收件人 (to)");
    // The closing quotation mark is part of the literal after the value, so an empty value shows
    // as an empty pair of quotes.
    case Code::templateNotFound:
        return std::string("未找到名为「") + std::string(value) + "」的邮件模板";
    case Code::missingMessageIds:
        return std::string("请提供 message_ids 数组");
    case Code::templateFieldsMissing:
        return std::string("name、subject、body 参数必填");
    case Code::invalidTemplateId:
        return std::string("请提供有效的模板 UUID (id)");
    // The accepted roles are listed as literal text here, so the list has to be changed together
    // with the roles the tools take.
    case Code::invalidFolderRole:
        return std::string("无效的 folder_role「") + std::string(value) + "」，支持：inbox、sent、drafts、archive、trash、junk、all";
    // This kind and `accountNotFound` are the two that use `accounts`. The caller passes the list
    // as finished text; it is appended as it is.
    case Code::senderAccountNotFound:
        return std::string("未找到匹配的发件账号「") + std::string(value) + "」，可用账号：" + std::string(accounts);
    case Code::noFlagGiven:
        return std::string("请至少指定 is_read 或 is_starred 参数之一");
    case Code::accountNotFound:
        return std::string("未找到匹配的账号「") + std::string(value) + "」，可用账号：" + std::string(accounts);
    // Label, snooze and note failures have kinds of their own, though their texts for a missing or
    // unknown message equal those of the read kinds. The kind, not the text, tells which tool
    // failed.
    case Code::labelMissingMessageId:
        return std::string("缺少 message_id 参数");
    case Code::labelMessageNotFound:
        return std::string("未找到邮件：") + std::string(value);
    // The listed colors are fixed text too and must follow the labels the tool accepts.
    case Code::invalidLabel:
        return std::string("无效的颜色标签「") + std::string(value) + "」，支持：red / orange / green / blue / purple 或留空清除";
    case Code::snoozeMissingMessageId:
        return std::string("缺少 message_id 参数");
    case Code::snoozeMessageNotFound:
        return std::string("未找到邮件：") + std::string(value);
    // Quotes the rejected time as given, so the client can see which text did not parse.
    case Code::invalidSnoozeTime:
        return std::string("无效的 ISO-8601 时间格式：") + std::string(value);
    case Code::noteMissingMessageId:
        return std::string("缺少 message_id 参数");
    case Code::noteMessageNotFound:
        return std::string("未找到邮件：") + std::string(value);
    }
    // Reached only by a value that is none of the enumerators; the text is then empty.
    return {};
}

} // namespace

// The base class takes the finished text, so describe runs before this object's own members exist;
// it is a free function working on the arguments alone. The kind is stored beside the text so that
// code can test it without comparing sentences.
MCPToolError::MCPToolError(Kind kind, std::string_view value, std::string_view accounts)
    : TessaryErrorBase(describe(kind, value, accounts)), m_kind(kind) {}

// Gives the enumerator's name, which keeps apart kinds whose Chinese texts are identical, such as
// `readMissingMessageId` and `noteMissingMessageId`. A new kind needs an entry here as well as in
// describe.
std::string toString(MCPToolError::Kind kind) {
    switch (kind) {
    case Code::emptyQuery: return "emptyQuery";
    case Code::readMissingMessageId: return "readMissingMessageId";
    case Code::readMessageNotFound: return "readMessageNotFound";
    case Code::noAccounts: return "noAccounts";
    case Code::noRecipients: return "noRecipients";
    case Code::templateNotFound: return "templateNotFound";
    case Code::missingMessageIds: return "missingMessageIds";
    case Code::templateFieldsMissing: return "templateFieldsMissing";
    case Code::invalidTemplateId: return "invalidTemplateId";
    case Code::invalidFolderRole: return "invalidFolderRole";
    case Code::senderAccountNotFound: return "senderAccountNotFound";
    case Code::noFlagGiven: return "noFlagGiven";
    case Code::accountNotFound: return "accountNotFound";
    case Code::labelMissingMessageId: return "labelMissingMessageId";
    case Code::labelMessageNotFound: return "labelMessageNotFound";
    case Code::invalidLabel: return "invalidLabel";
    case Code::snoozeMissingMessageId: return "snoozeMissingMessageId";
    case Code::snoozeMessageNotFound: return "snoozeMessageNotFound";
    case Code::invalidSnoozeTime: return "invalidSnoozeTime";
    case Code::noteMissingMessageId: return "noteMissingMessageId";
    case Code::noteMessageNotFound: return "noteMessageNotFound";
    }
    // The answer for a value outside the enumerators, so the result is never empty.
    return "?";
}

} // namespace tessary
