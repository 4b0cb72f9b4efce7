// mailto: parsing: recipients from the path and "to"/"cc" items, subject and body taken as
// decoded ("+" is not a space in mailto links).
#include "Services/MailtoURLParser.h"

#include "Platform/Text.h"
#include "Platform/Url.h"

#include <vector>

namespace tessary {
namespace {

// Turns a mailto link into To and Cc strings, a subject and a body. The parser gathers recipients
// from the path first, then from the query items in their order, and joins each list only after
// the last item. Text that is not a mailto URL yields no result, while a link without recipients
// still yields one, with empty To and Cc.
void appendRecipients(std::string_view list, std::vector<std::string>& recipients) {
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto comma = list.find(',', start);
        const std::string piece = text::trimmed(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!piece.empty())
            recipients.push_back(piece);
        if (comma == std::string_view::npos)
            break;
        // At most list.size(), which substr still accepts: for "a," start becomes 2, and the last
        // piece is empty and dropped.
        start = comma + 1;
    }
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& piece : pieces) {
        // appendRecipients stores no empty pieces, so an empty out means this is the first one.
        if (!out.empty())
            out += ", ";
        out += piece;
    }
    return out;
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
        for (const UrlQueryItem& item : *items) {
            const std::string name = text::lowercased(item.name);
            // An item without a value counts as empty. A repeated subject or body replaces the
            // earlier one, whereas to and cc accumulate.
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

    result.to = joined(to);
    result.cc = joined(cc);
    return result;
}

} // namespace tessary
