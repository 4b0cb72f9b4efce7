// Failures of the IMAP client: the command (redacted) and the server's text travel with them.
#pragma once

#include "Platform/TessaryError.h"

#include <string>

namespace tessary {

class IMAPError : public TessaryErrorBase<IMAPError> {
public:
    enum class Kind { greetingFailed, commandFailed, authenticationFailed, unsafeLoginRequired, protocolError };

    static IMAPError greetingFailed(std::string greeting);
    // `command` is the redacted command text; `response` the server's text from its status word on.
    static IMAPError commandFailed(std::string command, std::string response);
    static IMAPError authenticationFailed(std::string text);
    static IMAPError unsafeLoginRequired(std::string text);
    static IMAPError protocolError(std::string text);

    Kind kind() const { return m_kind; }
    // The payload: the greeting, the response (commandFailed) or the text of the other cases.
    const std::string& text() const { return m_text; }
    const std::string& command() const { return m_command; }
    const std::string& response() const { return m_text; }

    bool operator==(const IMAPError& other) const {
        return m_kind == other.m_kind && m_command == other.m_command && m_text == other.m_text;
    }

private:
    IMAPError(Kind kind, std::string command, std::string text);

    Kind m_kind;
    std::string m_command;
    std::string m_text;
};

// The case's name.
std::string toString(IMAPError::Kind kind);

} // namespace tessary
