// Received HTML without its refresh and base tags: never throws, never adds text but the "&lt;"
// of a tag it leaves as text, keeps UTF-8 input UTF-8, leaves no base tag, and what it returns
// has nothing more to remove (below the length where a tag counts as too long to read).
#include "FuzzSupport.h"
#include "Content/HTMLNavigationTags.h"

#include <algorithm>

namespace {

// A "<base" tag opening anywhere, in any letter case, as the tokenizer would read it.
bool opensBaseTag(std::string_view html) {
    for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
        if (html.size() - i < 5)
            return false;
        std::string name(html.substr(i + 1, 4));
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        const std::size_t after = i + 5;
        if (name == "base" && (after == html.size() || html[after] == ' ' || html[after] == '\t' ||
                               html[after] == '\n' || html[after] == '\f' || html[after] == '\r' ||
                               html[after] == '/' || html[after] == '>'))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view html = fuzz::textOf(data, size);
    const std::string out = tessary::HTMLNavigationTags::removeRefreshAndBase(html);
    const std::size_t opens = static_cast<std::size_t>(std::count(html.begin(), html.end(), '<'));
    if (out.size() > html.size() + 3 * opens)
        fuzz::fail("output grew beyond the escaped openings", out);
    if (tessary::text::isValidUtf8(html))
        fuzz::requireUtf8("output", out);
    if (opensBaseTag(out))
        fuzz::fail("a base tag is left", out);
    if (out.size() < 4096 && tessary::HTMLNavigationTags::removeRefreshAndBase(out) != out)
        fuzz::fail("a second pass still removes something", out);
    return 0;
}
