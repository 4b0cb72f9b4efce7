// URL references (RFC 3986): splitting into components, percent-encoding and -decoding, query items.
// Characters a URL may not hold literally (spaces, non-ASCII, "<>" and the like) are
// percent-encoded in the path, query and fragment, as browsers do with links in mail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct UrlQueryItem {
    std::string name;
    std::optional<std::string> value; // absent when the item has no "="

    bool operator==(const UrlQueryItem&) const = default;
};

struct Url {
    // Components as written (percent-encoded), each absent when the reference lacks it.
    std::optional<std::string> scheme;          // without ":"
    std::optional<std::string> percentEncodedUser;
    std::optional<std::string> percentEncodedPassword;
    std::optional<std::string> percentEncodedHost; // present (possibly empty) when there is an authority
    std::optional<std::string> port;            // digits only
    std::string percentEncodedPath;
    std::optional<std::string> percentEncodedQuery;
    std::optional<std::string> fragment;

    // Parses an absolute URL or a relative reference. Absent for empty text, a malformed
    // authority (bad port, characters a host cannot hold, a backslash) or a broken IP literal.
    static std::optional<Url> parse(std::string_view text);

    // The host percent-decoded, without the brackets of an IP literal; absent without authority.
    std::optional<std::string> host() const;
    // The path percent-decoded.
    std::string path() const;
    // The query split at "&", each item at its first "=", names and values percent-decoded
    // ("+" stays "+"); absent when the reference has no query.
    std::optional<std::vector<UrlQueryItem>> queryItems() const;

    // The whole reference written back from its components.
    std::string absoluteString() const;

    bool operator==(const Url&) const = default;
};

// Decodes every "%XX"; a "%" not followed by two hex digits stays as it is. Byte sequences that
// are not UTF-8 become U+FFFD.
std::string percentDecoded(std::string_view text);
// Decodes every "%XX"; a "%" not followed by two hex digits stays as it is, and the bytes are kept
// as they are (no UTF-8 repair): for values whose charset is declared elsewhere.
std::string percentDecodedBytes(std::string_view text);
// Decodes every "%XX" and keeps the bytes as they are ("+" stays "+", no UTF-8 repair); absent
// when a "%" is not followed by two hex digits.
std::optional<std::string> strictlyPercentDecoded(std::string_view text);
// Every byte except ASCII letters, digits, "-._~" and those in `alsoKept` as "%XX" (upper-case
// hex), a space as "%20": query and form values.
std::string percentEncoded(std::string_view text, std::string_view alsoKept = {});

} // namespace tessary
