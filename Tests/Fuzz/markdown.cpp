// The compose window's Markdown renderer: never throws; UTF-8 in gives UTF-8 out; every "<" in
// the HTML opens or closes one of the renderer's own tags, and every link goes to http(s).
#include "FuzzSupport.h"
#include "Content/MarkdownEmailRenderer.h"

#include <array>

namespace {

// Names are compared exactly, so an upper-case tag fails. A tag the renderer starts to write must
// be added here too.
constexpr std::array<std::string_view, 14> ownTags = {
    "a", "code", "strong", "em", "div", "p", "br", "ul", "li", "blockquote", "hr", "h1", "h2", "h3",
};

void requireOwnMarkup(std::string_view html) {
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        // The comparison adds 1 to step over the slash of a closing tag: in "</p>" the name starts
        // at 2 and ends at 3. The size test comes first so that a "<" at the very end is not read
        // past.
        std::size_t nameStart = at + 1 + (at + 1 < html.size() && html[at + 1] == '/');
        // Only a space or ">" ends a name, so "<br/>" would give "br/" and fail.
        std::size_t nameEnd = html.find_first_of(" >", nameStart);
        if (nameEnd == std::string_view::npos)
            fuzz::fail("tag never ends", html);
        std::string_view name = html.substr(nameStart, nameEnd - nameStart);
        bool known = false;
        for (std::string_view tag : ownTags)
            known = known || name == tag;
        if (!known)
            fuzz::fail("markup the renderer does not write", html);
        // Closing tags carry no link. An opening one must have href as its first attribute, after
        // one space and in double quotes, or it fails even with a good address.
        if (name == "a" && html[at + 1] != '/') {
            std::string_view rest = html.substr(nameEnd);
            if (!tessary::text::startsWith(rest, " href=\"http://") && !tessary::text::startsWith(rest, " href=\"https://"))
                fuzz::fail("link to something other than http(s)", html);
        }
    }
}

} // namespace

// The UTF-8 checks depend on the input, but the markup checks run on both outputs for any bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::textOf(data, size);
    (void)tessary::MarkdownEmailRenderer::containsMarkdownFormatting(text);
    std::string html = tessary::MarkdownEmailRenderer::renderHTML(text);
    std::string line = tessary::MarkdownEmailRenderer::formatInline(text);
    if (tessary::text::isValidUtf8(text)) {
        fuzz::requireUtf8("renderHTML", html);
        fuzz::requireUtf8("formatInline", line);
    }
    requireOwnMarkup(html);
    requireOwnMarkup(line);
    return 0;
}
