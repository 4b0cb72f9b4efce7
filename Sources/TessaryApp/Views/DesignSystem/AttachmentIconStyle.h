// The symbol and tint of an attachment by its file type.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace tessary::AttachmentIconStyle {

// The standard named colours and the secondary label style, resolved against a palette when drawn.
enum class Tint { purple, red, orange, green, blue, secondary };

struct Icon {
    QString symbol; // a symbol name of the symbol table
    Tint color;

    bool operator==(const Icon&) const = default;
};

// MIME type tests are case-sensitive; the file name's extension is compared in lower case.
Icon iconAndColor(const QString& fileName, const QString& mimeType);

QColor color(Tint tint, const QPalette& palette);

} // namespace tessary::AttachmentIconStyle
