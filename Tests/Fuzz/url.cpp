// URL references: parsing and every accessor; decoded path and query text is UTF-8, and the
// written-back form reads back to the same components.
#include "FuzzSupport.h"
#include "Platform/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::textOf(data, size);
    fuzz::requireUtf8("percentDecoded", tessary::percentDecoded(text));
    (void)tessary::strictlyPercentDecoded(text);
    (void)tessary::percentEncoded(text);
    auto url = tessary::Url::parse(text);
    if (!url)
        return 0;
    (void)url->host();
    fuzz::requireUtf8("path", url->path());
    if (auto items = url->queryItems())
        for (const auto& item : *items) {
            fuzz::requireUtf8("query name", item.name);
            if (item.value)
                fuzz::requireUtf8("query value", *item.value);
        }
    // Written back and read again, a reference keeps its components.
    std::string written = url->absoluteString();
    auto again = tessary::Url::parse(written);
    if (!again || !(*again == *url))
        fuzz::fail("absoluteString does not read back to the same components", written);
    return 0;
}
