// Whether a mail body is shown on white paper. One rule for the mail web view and for the reader's
// display menu, both judging the same HTML: the body the web view is given.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tessary {

// Tables with background colours or style sheets are designed for white paper, and so is a body
// that colours its text dark without a background of its own (dark on the dark page otherwise).
bool isLightDesignedHTML(const QString& html);
// The reader's per-message override when it has one, else the rule.
bool lightPaperInEffect(std::optional<bool> forceLightPaper, const QString& html);

// A body sets a text colour below the dark threshold (in a style attribute, a style block or a
// colour attribute) on an element without a background of its own, and the page (html or body)
// has no background either.
bool setsDarkTextWithoutBackground(const QString& html);
// The relative luminance (0 black to 1 white) of a CSS or HTML colour value; none when the value
// is no colour we can judge (currentColor, inherit, transparent, a variable).
std::optional<double> colorLuminance(QStringView value);

} // namespace tessary
