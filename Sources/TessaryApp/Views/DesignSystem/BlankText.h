// Trimming of what a person types, as the forms mean it: white space and line breaks, or white
// space alone (a line break inside a field is kept).
#pragma once

#include <QString>

namespace tessary {

// Without the spaces, tabs and line breaks (Unicode's included) at either end.
QString trimmedBlank(const QString& text);
// Without the spaces and tabs at either end; line breaks stay.
QString trimmedSpaces(const QString& text);

} // namespace tessary
