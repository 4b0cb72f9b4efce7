// Smart highlights: never throws; at most one per kind, in kind order; copy values are UTF-8.
#include "FuzzSupport.h"
#include "Content/SmartContentExtractor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = fuzz::fields(fuzz::textOf(data, size), 2);
    bool valid = tessary::text::isValidUtf8(parts[0]) && tessary::text::isValidUtf8(parts[1]);
    auto highlights = tessary::SmartContentExtractor::extract(parts[0], parts[1]);
    for (std::size_t i = 0; i < highlights.size(); ++i) {
        if (i > 0 && !(highlights[i - 1].kind < highlights[i].kind))
            fuzz::fail("highlights not one per kind in kind order", highlights[i].copyValue);
        if (valid) {
            fuzz::requireUtf8("copyValue", highlights[i].copyValue);
            fuzz::requireUtf8("label", highlights[i].label);
        }
    }
    return 0;
}
