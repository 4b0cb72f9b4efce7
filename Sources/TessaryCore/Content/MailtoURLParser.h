// mailto: links (RFC 6068) turned into the fields of a new compose window.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tessary {

struct ParsedMailtoURL {
    std::string to;      // recipients of the path and every "to" item, joined with ", "
    std::string cc;      // recipients of every "cc" item, joined with ", "
    std::string subject;
    std::string body;

    bool operator==(const ParsedMailtoURL&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ParsedMailtoURL& parsed);

namespace MailtoURLParser {

// Absent for any scheme but mailto (in any case) and for text that is no URL.
std::optional<ParsedMailtoURL> parse(std::string_view url);

} // namespace MailtoURLParser

} // namespace tessary
