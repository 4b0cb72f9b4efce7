// A command as a value: its words in the forms they take on the wire, serialised in one place,
// with a redacted form for error texts in which secret arguments never appear.
#pragma once

#include "Platform/Bytes.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

class IMAPCommand {
public:
    // `words` are atoms written as they stand ("UID FETCH", a sequence set).
    explicit IMAPCommand(std::string_view words) { atom(words); }

    IMAPCommand& atom(std::string_view text);
    // An atom left out of the redacted form (a SASL initial response).
    IMAPCommand& secretAtom(std::string_view text);
    // An IMAP quoted string (IMAPResponseParser::quote).
    IMAPCommand& quoted(std::string_view text);
    // A quoted string left out of the redacted form (user names, passwords).
    IMAPCommand& secret(std::string_view text);
    // A parenthesised list of quoted strings (the ID parameters).
    IMAPCommand& quotedList(std::initializer_list<std::string_view> texts);
    // RFC 3501 flag-list, every flag checked by isValidFlag; throws IMAPError (commandFailed,
    // naming the redacted command) before anything is sent when one is not.
    IMAPCommand& flagList(const std::vector<std::string>& flags);
    // A synchronizing literal ("{n}" CR LF, then the bytes after the server's go-ahead). The
    // bytes are not copied: they must outlive the command. Never part of the redacted form.
    IMAPCommand& literal(const Bytes& data);
    // Errors name the command by `name` alone (APPEND: neither mailbox nor flags are shown).
    IMAPCommand& redactedAs(std::string name);

    // One stretch of the command: text to end with CR LF, then the literal it announced, if any.
    struct Segment {
        std::string text;
        const Bytes* literal = nullptr;
    };
    // The wire form without tag, cut after every literal announcement; the last segment carries
    // no literal. A command without literals is one segment.
    std::vector<Segment> segments() const;
    // The command line without tag and CR LF, for commands without literals.
    std::string wire() const;
    // What errors report: the wire form without the secret arguments and literals.
    std::string redacted() const;

    // RFC 3501 flag: one of the five system flags that a client may set, or a keyword atom.
    static bool isValidFlag(std::string_view flag);

private:
    struct Argument {
        std::string text; // already in wire form; "{n}" for a literal
        bool isSecret = false;
        const Bytes* literal = nullptr;
    };
    std::vector<Argument> m_arguments;
    std::optional<std::string> m_redactedName;
};

} // namespace tessary
