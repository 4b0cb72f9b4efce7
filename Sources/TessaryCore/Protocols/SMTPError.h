// Failures of the SMTP client: the case, the server's reply text (or our own detail) and the
// command that drew it, in redacted form. Transport failures travel as TransportError instead.
#pragma once

#include "Platform/TessaryError.h"

#include <string>

namespace tessary {

class SMTPError : public TessaryErrorBase<SMTPError> {
public:
    enum class Kind { unexpectedReply, authenticationFailed, sendFailed };

    // `actual` is the whole reply text; `expected` the code that was required (not shown).
    static SMTPError unexpectedReply(int expected, std::string actual, std::string command = {});
    static SMTPError authenticationFailed(std::string message, std::string command = {});
    static SMTPError sendFailed(std::string message, std::string command = {});

    Kind kind() const { return m_kind; }
    int expected() const { return m_expected; }
    // The payload: the reply text of unexpectedReply, the message of the other two cases.
    const std::string& message() const { return m_message; }
    const std::string& actual() const { return m_message; }
    // The command that was answered, with credentials replaced; empty when none was sent.
    const std::string& command() const { return m_command; }

    bool operator==(const SMTPError& other) const {
        return m_kind == other.m_kind && m_expected == other.m_expected && m_message == other.m_message &&
               m_command == other.m_command;
    }

private:
    SMTPError(Kind kind, int expected, std::string message, std::string command);

    Kind m_kind;
    int m_expected = 0;
    std::string m_message;
    std::string m_command;
};

// The case's name.
std::string toString(SMTPError::Kind kind);

} // namespace tessary
