// A command as a value: its words in the forms they take on the wire, serialised in one place,
// with a redacted form for error texts in which secret arguments never appear.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessary {

class IMAPCommand {
public:
    // `words` are atoms written as they stand ("UID FETCH", a sequence set, "(\\Seen)").
    explicit IMAPCommand(std::string_view words) { atom(words); }

    IMAPCommand& atom(std::string_view text);
    // An IMAP quoted string (IMAPResponseParser::quote).
    IMAPCommand& quoted(std::string_view text);
    // A quoted string left out of the redacted form (user names, passwords).
    IMAPCommand& secret(std::string_view text);

    // The command line without tag and CR LF.
    std::string wire() const;
    // What errors report: the wire form without the secret arguments.
    std::string redacted() const;

private:
    struct Argument {
        std::string text; // already in wire form
        bool isSecret = false;
    };
    std::vector<Argument> m_arguments;
};

} // namespace tessary
