// Renders the small Markdown subset users type in the compose window as self-contained HTML
// with inline styles only (mail readers drop style sheets).
#pragma once

#include <string>
#include <string_view>

namespace tessary::MarkdownEmailRenderer {

// True when the text uses any Markdown marker worth rendering.
bool containsMarkdownFormatting(std::string_view text);

// The whole text as an HTML fragment inside one styled wrapper div.
std::string renderHTML(std::string_view text);

// One line: escaped, then links, inline code, bold and italic.
std::string formatInline(std::string_view line);

} // namespace tessary::MarkdownEmailRenderer
