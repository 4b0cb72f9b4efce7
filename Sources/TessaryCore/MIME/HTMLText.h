// Mail HTML to readable plain text and the one preview maker of the system. Regular expressions
// only (no HTML parser); pure functions that never throw.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::MIMEParser {

// The usual named entities and every numeric entity; invisible code points are dropped.
std::string decodeHTMLEntities(std::string_view text);

// Removes comments, non-content elements, blocks hidden by inline styles and tags; block tags
// become line feeds. White space is left as it is.
std::string stripHTML(std::string_view html);

// Preview text: HTML stripped, invisible characters and long links removed, white space collapsed,
// cut to maxLength user-perceived characters plus "…". Callers pass 180.
std::string makeSnippet(std::string_view text, std::size_t maxLength);

} // namespace tessary::MIMEParser
