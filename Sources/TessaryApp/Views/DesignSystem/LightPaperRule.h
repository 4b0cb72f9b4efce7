// Whether a mail body is shown on white paper. One rule for the mail web view and for the reader's
// display menu, both judging the same HTML: the body the web view is given.
#pragma once

#include <QString>

#include <optional>

namespace tessary {

// Tables with background colours or style sheets are designed for white paper.
bool isLightDesignedHTML(const QString& html);
// The reader's per-message override when it has one, else the rule.
bool lightPaperInEffect(std::optional<bool> forceLightPaper, const QString& html);

} // namespace tessary
