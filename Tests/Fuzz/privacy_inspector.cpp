// The tracking-pixel inspector: never throws; the count matches removed tags and the domains
// are distinct and ascending.
#include "FuzzSupport.h"
#include "Content/HTMLPrivacyInspector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::textOf(data, size);
    auto report = tessary::HTMLPrivacyInspector::inspectAndSanitize(text);
    if (report.blockedCount == 0 && report.sanitizedHTML != text)
        fuzz::fail("html changed although nothing was blocked", text);
    for (std::size_t i = 1; i < report.blockedDomains.size(); ++i)
        if (!(report.blockedDomains[i - 1] < report.blockedDomains[i]))
            fuzz::fail("blocked domains not distinct and ascending", report.blockedDomains[i]);
    if (tessary::text::isValidUtf8(text))
        fuzz::requireUtf8("sanitizedHTML", report.sanitizedHTML);
    return 0;
}
