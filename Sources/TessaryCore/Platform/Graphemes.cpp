// Grapheme clusters through ICU's character break iterator, over the UTF-8 bytes directly so
// the boundaries are byte offsets.
#include "Platform/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <memory>

namespace tessary::text {

std::vector<std::string_view> graphemeClusters(std::string_view text) {
    std::vector<std::string_view> clusters;
    forEachGraphemeCluster(text, [&](std::string_view cluster) { clusters.push_back(cluster); });
    return clusters;
}

void forEachGraphemeCluster(std::string_view text, const std::function<void(std::string_view)>& visit) {
    if (text.empty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status) || !it) {
        if (utext)
            utext_close(utext);
        // Without ICU's tables, fall back to single bytes rather than losing text.
        for (std::size_t i = 0; i < text.size(); ++i)
            visit(text.substr(i, 1));
        return;
    }
    it->setText(utext, status);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        visit(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    utext_close(utext);
}

} // namespace tessary::text
