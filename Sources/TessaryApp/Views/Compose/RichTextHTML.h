// Our HTML writer for a rich compose body: plain inline CSS and the common tags (div, b, i, u, s,
// a, span, ul/ol, table) that other mail programs show as written, never the toolkit's own styles.
#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QTextDocument;
class QTextImageFormat;

namespace tessary {

// The pixel size of text without a size of its own, written once on the body's wrapper.
inline constexpr int richBodyPixelSize = 14;

// The element that stands for one image character, or an empty text to leave the image out.
using RichTextImageElement = std::function<QString(const QTextImageFormat&)>;

// A whole HTML document in UTF-8 for `document`.
QString mailHTML(const QTextDocument& document, const RichTextImageElement& imageElement);

// "#rrggbb", or "rgba(r,g,b,a)" for a colour that is not opaque.
QString cssColor(const QColor& color);
// `text` with the five markup characters escaped.
QString escapedHTML(const QString& text);

} // namespace tessary
