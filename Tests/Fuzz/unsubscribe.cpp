// Unsubscribe detection over HTML and text bodies: never throws.
#include "FuzzSupport.h"
#include "Content/UnsubscribeDetector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = fuzz::fields(fuzz::textOf(data, size), 2);
    (void)tessary::UnsubscribeDetector::extractTarget(std::string(parts[0]), std::string(parts[1]));
    (void)tessary::UnsubscribeDetector::extractTarget(std::nullopt, std::string(parts[0]));
    return 0;
}
