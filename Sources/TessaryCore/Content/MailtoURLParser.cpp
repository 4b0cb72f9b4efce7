// mailto: parsing: recipients from the path and "to"/"cc" items, subject and body taken as
// decoded ("+" is not a space in mailto links).
#include "Content/MailtoURLParser.h"

#include "Platform/Text.h"
#include "Platform/Url.h"

#include <vector>

namespace tessary {
namespace {

// Turns a mailto link into compose fields. parse() rejects other schemes, then gathers recipients
// from the path and after that from the query items; appendRecipients splits each list at commas,
// trims the pieces and drops empty ones. The lists are joined only at the end, so
// "mailto:a,b?to=c&cc=d" gives to "a, b, c" and cc "d".
void appendRecipients(std::string_view list, std::vector<std::string>& recipients) {
    for (std::string_view piece : text::split(list, ',')) {
        std::string recipient = text::trimmed(piece);
        if (!recipient.empty())
            recipients.push_back(std::move(recipient));
    }
}

} // namespace

std::ostream& operator<<(std::ostream& out, const ParsedMailtoURL& parsed) {
    return out << "ParsedMailtoURL{to: \"" << parsed.to << "\", cc: \"" << parsed.cc << "\", subject: \"" << parsed.subject
               << "\", body: \"" << parsed.body << "\"}";
}

std::optional<ParsedMailtoURL> MailtoURLParser::parse(std::string_view text) {
    const auto url = Url::parse(text);
    if (!url || !url->scheme || text::asciiLowercased(*url->scheme) != "mailto")
        return std::nullopt;

    std::vector<std::string> to;
    std::vector<std::string> cc;
    ParsedMailtoURL result;

    const std::string path = text::trimmed(url->path());
    if (!path.empty())
        appendRecipients(path, to);

    if (const auto items = url->queryItems()) {
        // Repeated "to" and "cc" items add up, while a repeated subject or body replaces the
        // earlier one. Names match in any case, and other names are ignored.
        for (const UrlQueryItem& item : *items) {
            const std::string name = text::lowercased(item.name);
            // An item without a value counts as empty, so it adds no recipient.
            const std::string value = item.value.value_or(std::string());
            if (name == "to")
                appendRecipients(value, to);
            else if (name == "cc")
                appendRecipients(value, cc);
            else if (name == "subject")
                result.subject = value;
            else if (name == "body")
                result.body = value;
        }
    }

    result.to = text::joined(to, ", ");
    result.cc = text::joined(cc, ", ");
    return result;
}

} // namespace tessary
