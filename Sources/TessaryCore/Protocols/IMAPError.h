// Failures of the IMAP client: the command (redacted) and the server's text travel with them.
#pragma once

#include "Platform/TessaryError.h"

#include <string>
#include <string_view>

namespace tessary {

class IMAPError : public TessaryErrorBase<IMAPError> {
public:
    enum class Kind { greetingFailed, commandFailed, authenticationFailed, unsafeLoginRequired, protocolError, serverBusy };

    static IMAPError greetingFailed(std::string greeting);
    // `command` is the redacted command text; `response` the server's text from its status word on.
    static IMAPError commandFailed(std::string command, std::string response);
    static IMAPError authenticationFailed(std::string text);
    static IMAPError unsafeLoginRequired(std::string text);
    static IMAPError protocolError(std::string text);
    // The server's answer (to the greeting or to any command) that the mailbox is not ready yet;
    // it clears by itself, so callers wait and try again instead of reporting a failure.
    static IMAPError serverBusy(std::string answer);
    // Whether a server's answer says so: what the client checks on every answer it refuses.
    static bool saysServerBusy(std::string_view answer);

    Kind kind() const { return m_kind; }
    // The payload: the greeting, the response (commandFailed, serverBusy) or the text of the other cases.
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
