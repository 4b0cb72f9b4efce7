// Serialisation of IMAP commands and their redacted form.
#include "Protocols/IMAPCommand.h"

#include "Platform/Text.h"
#include "Protocols/IMAPError.h"
#include "Protocols/IMAPResponseParser.h"

#include <algorithm>

namespace tessary {

namespace {

// RFC 3501 ATOM-CHAR: any CHAR except atom-specials.
bool isAtomChar(char c) {
    // As an unsigned value, a UTF-8 byte such as 0xE9 fails the upper bound, so non-ASCII text is
    // refused along with control characters and DEL.
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x1F || byte >= 0x7F)
        return false;
    return std::string_view("(){ %*\"\\]").find(c) == std::string_view::npos;
}

} // namespace

// Stored as given, with no quoting or check, so the caller must pass text that is already valid on
// the wire.
IMAPCommand& IMAPCommand::atom(std::string_view text) {
    m_arguments.push_back({std::string(text), false});
    return *this;
}

IMAPCommand& IMAPCommand::secretAtom(std::string_view text) {
    m_arguments.push_back({std::string(text), true});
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

IMAPCommand& IMAPCommand::quotedList(std::initializer_list<std::string_view> texts) {
    std::string list = "(";
    for (std::string_view text : texts) {
        // A size above 1 means something follows the "(", so the first entry gets no leading
        // space; no texts at all give "()".
        if (list.size() > 1)
            list.push_back(' ');
        list.append(IMAPResponseParser::quote(text));
    }
    list.push_back(')');
    m_arguments.push_back({std::move(list), false});
    return *this;
}

// The list joins m_arguments after every flag has passed, so a throw leaves the command as it was
// and the error names the arguments added so far.
IMAPCommand& IMAPCommand::flagList(const std::vector<std::string>& flags) {
    std::string list = "(";
    for (const std::string& flag : flags) {
        // The flag itself stays out of the text: it may hold anything.
        if (!isValidFlag(flag))
            throw IMAPError::commandFailed(redacted(), "邮件标记无效（只能是系统标记或关键字），指令未发送");
        if (list.size() > 1)
            list.push_back(' ');
        list.append(flag);
    }
    list.push_back(')');
    m_arguments.push_back({std::move(list), false});
    return *this;
}

IMAPCommand& IMAPCommand::literal(const Bytes& data) {
    // The length is fixed here while the bytes are read through the pointer later, so data must
    // not change in between. Marking it secret keeps the "{n}" out of redacted().
    m_arguments.push_back({"{" + std::to_string(data.size()) + "}", true, &data});
    return *this;
}

IMAPCommand& IMAPCommand::redactedAs(std::string name) {
    m_redactedName = std::move(name);
    return *this;
}

// A literal closes its segment and opens a new one. APPEND, a mailbox and a 5-byte literal give
// "APPEND box {5}" with the literal, then an empty segment whose CR LF ends the command.
std::vector<IMAPCommand::Segment> IMAPCommand::segments() const {
    std::vector<Segment> segments(1);
    for (const auto& argument : m_arguments) {
        // Fetched anew for each argument, because emplace_back below may reallocate the vector and
        // leave an older reference dangling.
        std::string& text = segments.back().text;
        if (!text.empty())
            text.push_back(' ');
        text.append(argument.text);
        if (argument.literal) {
            segments.back().literal = argument.literal;
            segments.emplace_back();
        }
    }
    return segments;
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
    // The fixed name wins over the arguments, including those that are not secret.
    if (m_redactedName)
        return *m_redactedName;
    std::string out;
    for (const auto& argument : m_arguments) {
        if (argument.isSecret)
            continue;
        // The space depends on what was written, not on the argument's position, so a skipped
        // secret leaves no gap: LOGIN with two secrets becomes "LOGIN".
        if (!out.empty())
            out.push_back(' ');
        out.append(argument.text);
    }
    return out;
}

// flag = "\Answered" / "\Flagged" / "\Deleted" / "\Seen" / "\Draft" / flag-keyword (an atom).
// \Recent and other "\" extensions cannot be set by a client.
bool IMAPCommand::isValidFlag(std::string_view flag) {
    // A backslash is no atom character, so system flags need this branch. Letter case is ignored:
    // "\seen" passes, "\Recent" does not.
    if (!flag.empty() && flag.front() == '\\') {
        for (std::string_view system : {"\\Answered", "\\Flagged", "\\Deleted", "\\Seen", "\\Draft"})
            if (text::asciiCaseInsensitiveEquals(flag, system))
                return true;
        return false;
    }
    // all_of is true for an empty range, hence the separate test for an empty flag.
    return !flag.empty() && std::all_of(flag.begin(), flag.end(), isAtomChar);
}

} // namespace tessary
