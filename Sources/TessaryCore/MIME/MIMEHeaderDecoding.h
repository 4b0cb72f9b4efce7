// Header decoding of the MIME parser: charsets, RFC 2047 encoded words, header parameters with the
// RFC 2231 file-name forms, address lists and RFC 2822 dates. Pure functions that never throw.
#pragma once

#include "Models/MailMessage.h"
#include "Platform/Bytes.h"
#include "Platform/Date.h"

#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// A structured header value split into its main value and its parameters.
struct HeaderParameters {
    std::string value; // letter case as written; callers lower-case it
    std::map<std::string, std::string> parameters; // lower-cased name -> value without surrounding quotes
    bool operator==(const HeaderParameters&) const = default;
};
std::ostream& operator<<(std::ostream& out, const HeaderParameters& parameters);

namespace MIMEParser {

// Bytes to text by charset name, falling back to UTF-8, GB 18030 and finally ISO Latin-1.
std::string decodeString(std::string_view data, std::string_view charset);
std::string decodeString(const Bytes& data, std::string_view charset);
// The same for bytes the caller hands over, which become the text when they are already fit.
std::string decodeString(std::string&& data, std::string_view charset);

// Decodes every RFC 2047 encoded word; words in one charset that follow each other are decoded
// together so a character split between them survives.
std::string decodeRFC2047(std::string_view text);

HeaderParameters parseHeaderParameters(std::string_view headerValue);

// The raw value of a file-name parameter family ("filename" or "name"): the starred form, then
// RFC 2231 continuations, then the plain parameter.
std::optional<std::string> extractFilename(const std::map<std::string, std::string>& parameters,
                                           std::string_view baseKey);
// charset'language'percent-encoded form, or encoded words.
std::string decodeParameterValue(std::string_view value);
Bytes percentDecodeToData(std::string_view text);

// Addresses of a header or of text a user typed; tokens without a usable address are skipped.
std::vector<EmailAddress> parseAddressList(std::string_view text);
std::string unquoteRFC5322DisplayName(std::string_view name);

std::optional<Date> parseRFC2822Date(std::optional<std::string_view> text);
// The same through the date formatter alone: slower, and the reference the fast path must match.
std::optional<Date> parseRFC2822DateWithFormatter(std::optional<std::string_view> text);

// True for a plain "type/subtype" pair of RFC 2045 tokens, the only form we put into a data: URI
// or write into a Content-Type header.
bool isMIMETypeToken(std::string_view mimeType);

} // namespace MIMEParser
} // namespace tessary
