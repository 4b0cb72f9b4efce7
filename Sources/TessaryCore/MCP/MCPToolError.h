// Failures the mail tools raise themselves; the client sees only the description after "Error: ".
// Errors of the store, the engine and other library parts reach the client with their own texts.
#pragma once

#include "Platform/TessaryError.h"

#include <string>
#include <string_view>

namespace tessary {

class MCPToolError : public TessaryErrorBase<MCPToolError> {
public:
    // The failure site; the value is the error's code in the "TessaryMCP" domain.
    enum class Kind {
        emptyQuery = 1,
        readMissingMessageId = 2,
        readMessageNotFound = 3,
        noAccounts = 4,
        noRecipients = 5,
        templateNotFound = 6,
        missingMessageIds = 7,
        templateFieldsMissing = 8,
        invalidTemplateId = 9,
        invalidFolderRole = 10,
        senderAccountNotFound = 11,
        noFlagGiven = 12,
        accountNotFound = 13,
        labelMissingMessageId = 20,
        labelMessageNotFound = 21,
        invalidLabel = 22,
        snoozeMissingMessageId = 23,
        snoozeMessageNotFound = 24,
        invalidSnoozeTime = 25,
        noteMissingMessageId = 26,
        noteMessageNotFound = 27,
    };

    // `value` is the text the message quotes (an id, a name, the given argument) and `accounts`
    // the list of available addresses, where the message has them.
    explicit MCPToolError(Kind kind, std::string_view value = {}, std::string_view accounts = {});

    Kind kind() const { return m_kind; }
    int code() const { return static_cast<int>(m_kind); }
    static constexpr std::string_view domain = "TessaryMCP";

private:
    Kind m_kind;
};

std::string toString(MCPToolError::Kind kind);

} // namespace tessary
