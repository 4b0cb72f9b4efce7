// HTML to text and the preview maker: never throw; UTF-8 in gives UTF-8 out; the preview keeps
// its length limit.
#include "FuzzSupport.h"
#include "MIME/HTMLText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace mp = tessary::MIMEParser;
    std::string_view text = fuzz::textOf(data, size);
    bool valid = tessary::text::isValidUtf8(text);
    std::string stripped = mp::stripHTML(text);
    std::string entities = mp::decodeHTMLEntities(text);
    std::string snippet = mp::makeSnippet(text, 40);
    if (valid) {
        fuzz::requireUtf8("stripHTML", stripped);
        fuzz::requireUtf8("decodeHTMLEntities", entities);
        fuzz::requireUtf8("makeSnippet", snippet);
        if (tessary::text::graphemeCount(snippet) > 41)
            fuzz::fail("snippet longer than its limit", snippet);
    }
    return 0;
}
