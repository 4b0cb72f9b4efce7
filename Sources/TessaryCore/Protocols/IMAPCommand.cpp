// Serialisation of IMAP commands and their redacted form.
#include "Protocols/IMAPCommand.h"

#include "Protocols/IMAPResponseParser.h"

namespace tessary {

IMAPCommand& IMAPCommand::atom(std::string_view text) {
    m_arguments.push_back({std::string(text), false});
    return *this;
}

IMAPCommand& IMAPCommand::quoted(std::string_view text) {
    m_arguments.push_back({IMAPResponseParser::quote(text), false});
    return *this;
}

IMAPCommand& IMAPCommand::secret(std::string_view text) {
    m_arguments.push_back({IMAPResponseParser::quote(text), true});
    return *this;
}

std::string IMAPCommand::wire() const {
    std::string out;
    for (const auto& argument : m_arguments) {
        if (!out.empty())
            out.push_back(' ');
        out.append(argument.text);
    }
    return out;
}

std::string IMAPCommand::redacted() const {
    std::string out;
    for (const auto& argument : m_arguments) {
        if (argument.isSecret)
            continue;
        if (!out.empty())
            out.push_back(' ');
        out.append(argument.text);
    }
    return out;
}

} // namespace tessary
