// URL references (RFC 3986): splitting, repair of characters that may not stand literally,
// percent-decoding and query items.
#include "Platform/Url.h"

#include "Platform/Text.h"

namespace tessary {
namespace {

// Splits a URL reference into components, repairs characters that may not stand literally, and
// writes the pieces back as text. Url::parse cuts from the outside in: scheme, fragment, query,
// authority, then whatever is left as the path. User info, path, query and fragment go through
// escapeComponent, while the host is only validated and kept as written. The stored components
// therefore stay percent-encoded; host(), path() and queryItems() decode on each call, and
// absoluteString() joins them without further escaping.
bool isHexDigit(char c) { return text::hexDigitValue(c) >= 0; }

bool isUnreserved(char c) { return text::isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool isSubDelim(char c) {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

bool isPercentEscapeAt(std::string_view text, std::size_t i) {
    // The length test comes first, so both digit reads stay inside the text: "%4" at the very end
    // is no escape.
    return i + 2 < text.size() && text[i] == '%' && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
}

// Characters that never stand literally in a URL: controls, space, non-ASCII and the RFC 3986
// "unwise" set. A "%" that does not start an escape is written as "%25".
bool needsEscaping(std::string_view text, std::size_t i, std::string_view alsoEscape) {
    // Unsigned, so that bytes from 0x80 up compare above 0x7F even where char is signed.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte <= 0x20 || byte >= 0x7F)
        return true;
    // An escape already present passes through, so repairing a repaired text changes nothing:
    // "%20" stays "%20", while "5%" becomes "5%25".
    if (byte == '%')
        return !isPercentEscapeAt(text, i);
    switch (byte) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
        return true;
    default:
        // Lets each component add delimiters that would be misread in its position.
        return alsoEscape.find(static_cast<char>(byte)) != std::string_view::npos;
    }
}

void appendPercentEscape(std::string& out, char c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // The unsigned value keeps both table indexes within 0 to 15; byte 0xE4 gives digits 14 and 4,
    // written "%E4".
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

// Works byte by byte, so a multi-byte UTF-8 character becomes one escape per byte. The two digits
// of a kept escape are copied by the following rounds as ordinary characters.
std::string escapeComponent(std::string_view text, std::string_view alsoEscape) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (needsEscaping(text, i, alsoEscape))
            appendPercentEscape(out, text[i]);
        else
            out += text[i];
    }
    return out;
}

// Every "%XX" decoded; a "%" without two hex digits after it is kept, or fails the whole text
// when `strict`.
std::optional<std::string> decodedEscapes(std::string_view text, bool strict) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isPercentEscapeAt(text, i)) {
            // For "%2F" this is 2 * 16 + 15 = 47, the "/" byte.
            bytes += static_cast<char>(text::hexDigitValue(text[i + 1]) * 16 + text::hexDigitValue(text[i + 2]));
            // With the loop's own increment this steps over the whole escape. Decoded output is
            // never scanned again, so "%2541" gives "%41" and not "A".
            i += 2;
        } else if (strict && text[i] == '%') {
            return std::nullopt;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// reg-name = *( unreserved / pct-encoded / sub-delims ); UTF-8 bytes are let through so that
// internationalised host names read back as written.
bool isValidRegName(std::string_view host) {
    for (std::size_t i = 0; i < host.size(); ++i) {
        const char c = host[i];
        if (static_cast<unsigned char>(c) >= 0x80 || isUnreserved(c) || isSubDelim(c))
            continue;
        if (c == '%' && isPercentEscapeAt(host, i)) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

// IP-literal = "[" ( IPv6address / IPvFuture ) "]"; checked by character class only.
bool isValidIPLiteralBody(std::string_view body) {
    if (body.empty())
        return false;
    for (char c : body) {
        if (!(isUnreserved(c) || isSubDelim(c) || c == ':'))
            return false;
    }
    return true;
}

// Fills the user, password, host and port of `url`. On false some of these may already be set, so
// the caller has to drop the whole object, as Url::parse does.
bool parseAuthority(std::string_view authority, Url& url) {
    // Browsers read a backslash as "/" in web URLs, so "https://a.example\@b.example" would be
    // shown as one host and opened as another: refuse it.
    if (authority.find('\\') != std::string_view::npos)
        return false;
    std::string_view hostPort = authority;
    // The last "@" ends the user info, so in "a@b@c" the host is "c" and the user is stored as
    // "a%40b".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        hostPort = authority.substr(at + 1);
        // Only the first colon separates user and password; later ones belong to the password.
        if (const auto colon = userInfo.find(':'); colon != std::string_view::npos) {
            url.percentEncodedUser = escapeComponent(userInfo.substr(0, colon), "@[]");
            url.percentEncodedPassword = escapeComponent(userInfo.substr(colon + 1), "@[]");
        } else {
            url.percentEncodedUser = escapeComponent(userInfo, "@[]");
        }
    }

    std::string_view host;
    std::string_view portText;
    bool hasPort = false;
    // An IP literal holds colons itself, so the port can be looked for only after the closing
    // bracket.
    if (!hostPort.empty() && hostPort.front() == '[') {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos || !isValidIPLiteralBody(hostPort.substr(1, close - 1)))
            return false;
        // The brackets stay in the stored host so that absoluteString() can write it back
        // unchanged; Url::host() strips them.
        host = hostPort.substr(0, close + 1);
        const std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return false;
            hasPort = true;
            portText = rest.substr(1);
        }
    } else {
        const auto colon = hostPort.find(':');
        // Without a colon the count is npos, and substr then takes the whole text.
        host = hostPort.substr(0, colon);
        if (colon != std::string_view::npos) {
            hasPort = true;
            portText = hostPort.substr(colon + 1);
        }
        if (!isValidRegName(host))
            return false;
    }
    if (hasPort) {
        for (char c : portText) {
            if (!text::isAsciiDigit(c))
                return false;
        }
        // "host:" is accepted, but its empty port is left absent, so the colon is not written
        // back. Only digits are checked here, not the numeric range.
        if (!portText.empty())
            url.port = std::string(portText);
    }
    url.percentEncodedHost = std::string(host);
    return true;
}

} // namespace

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty())
        return std::nullopt;

    Url url;
    std::string_view rest = text;

    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":"
    if (text::isAsciiLetter(rest.front())) {
        std::size_t i = 1;
        while (i < rest.size() && (text::isAsciiAlphanumeric(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.'))
            ++i;
        // The scheme counts only if the run ends at a colon. In "a/b:c" the run stops at "/", so
        // nothing is removed and the text stays a relative path.
        if (i < rest.size() && rest[i] == ':') {
            url.scheme = std::string(rest.substr(0, i));
            rest.remove_prefix(i + 1);
        }
    }

    // The fragment starts at the first "#", the query at the first "?" before it.
    std::string_view fragment;
    // Separate flags tell "a#" or "a?", with an empty part, from "a", which has none;
    // absoluteString() writes the bare delimiter back.
    bool hasFragment = false;
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        hasFragment = true;
        rest = rest.substr(0, hash);
    }
    std::string_view query;
    bool hasQuery = false;
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        hasQuery = true;
        rest = rest.substr(0, question);
    }

    // hier-part = "//" authority path-abempty / path
    if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (!parseAuthority(rest.substr(0, slash), url))
            return std::nullopt;
        // The slash itself stays as the start of the path; with no slash the path is empty.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }

    // A "?" or "#" cannot occur here any more, so only brackets need adding to the characters
    // escaped.
    url.percentEncodedPath = escapeComponent(rest, "[]");
    if (hasQuery)
        url.percentEncodedQuery = escapeComponent(query, "[]#");
    if (hasFragment)
        url.fragment = escapeComponent(fragment, "[]#");
    return url;
}

std::optional<std::string> Url::host() const {
    if (!percentEncodedHost)
        return std::nullopt;
    std::string_view host = *percentEncodedHost;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return std::string(host.substr(1, host.size() - 2));
    return percentDecoded(host);
}

std::string Url::path() const { return percentDecoded(percentEncodedPath); }

std::optional<std::vector<UrlQueryItem>> Url::queryItems() const {
    if (!percentEncodedQuery)
        return std::nullopt;
    // A present but empty query gives an empty list, not an absent one.
    std::vector<UrlQueryItem> items;
    std::string_view query = *percentEncodedQuery;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Empty pieces are skipped, so "a=1&&b" gives two items: "a" with value "1" and "b"
        // without a value.
        if (piece.empty())
            continue;
        UrlQueryItem item;
        if (const auto equals = piece.find('='); equals != std::string_view::npos) {
            // Decoding comes after the split, so an escaped "%26" or "%3D" ends up inside a name
            // or value instead of acting as a separator.
            item.name = percentDecoded(piece.substr(0, equals));
            item.value = percentDecoded(piece.substr(equals + 1));
        } else {
            item.name = percentDecoded(piece);
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::string Url::absoluteString() const {
    std::string out;
    if (scheme) {
        out += *scheme;
        out += ':';
    }
    // User, password and port are written only along with a host; without one they are left out.
    if (percentEncodedHost) {
        out += "//";
        if (percentEncodedUser) {
            out += *percentEncodedUser;
            if (percentEncodedPassword) {
                out += ':';
                out += *percentEncodedPassword;
            }
            out += '@';
        }
        out += *percentEncodedHost;
        if (port) {
            out += ':';
            out += *port;
        }
    }
    out += percentEncodedPath;
    if (percentEncodedQuery) {
        out += '?';
        out += *percentEncodedQuery;
    }
    if (fragment) {
        out += '#';
        out += *fragment;
    }
    return out;
}

std::string percentDecoded(std::string_view text) {
    if (text.find('%') == std::string_view::npos)
        return text::sanitizedUtf8(text);
    // Non-strict decoding always returns a value, so the dereference cannot hit an empty optional.
    return text::sanitizedUtf8(*decodedEscapes(text, false));
}

std::string percentDecodedBytes(std::string_view text) { return *decodedEscapes(text, false); }

std::optional<std::string> strictlyPercentDecoded(std::string_view text) { return decodedEscapes(text, true); }

// Takes raw text, unlike escapeComponent: a "%" is itself encoded unless `alsoKept` lists it, so
// "a%20" becomes "a%2520".
std::string percentEncoded(std::string_view text, std::string_view alsoKept) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (isUnreserved(c) || alsoKept.find(c) != std::string_view::npos)
            out += c;
        else
            appendPercentEscape(out, c);
    }
    return out;
}

} // namespace tessary
