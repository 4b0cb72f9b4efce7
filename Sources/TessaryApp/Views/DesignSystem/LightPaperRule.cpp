#include "Views/DesignSystem/LightPaperRule.h"

namespace tessary {

bool isLightDesignedHTML(const QString& html) {
    const auto contains = [&](const char* needle) { return html.contains(QLatin1String(needle), Qt::CaseInsensitive); };
    return contains("<table") && (contains("bgcolor") || contains("background-color") || contains("<style"));
}

bool lightPaperInEffect(std::optional<bool> forceLightPaper, const QString& html) {
    return forceLightPaper.value_or(isLightDesignedHTML(html));
}

} // namespace tessary
