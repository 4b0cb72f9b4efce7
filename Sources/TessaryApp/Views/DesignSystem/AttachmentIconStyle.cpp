// Attachment icons: the first rule that holds wins.
#include "Views/DesignSystem/AttachmentIconStyle.h"

#include "Platform/Text.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace tessary::AttachmentIconStyle {

namespace {

bool isOneOf(std::string_view extension, std::initializer_list<std::string_view> extensions) {
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

} // namespace

Icon iconAndColor(const QString& fileName, const QString& mimeType) {
    const std::string extension = text::lowercased(text::pathExtension(fileName.toStdString()));
    if (mimeType.startsWith(QLatin1String("image/")) ||
        isOneOf(extension, {"png", "jpg", "jpeg", "gif", "webp", "heic"}))
        return {QStringLiteral("photo.fill"), Tint::purple};
    if (extension == "pdf" || mimeType == QLatin1String("application/pdf"))
        return {QStringLiteral("doc.richtext.fill"), Tint::red};
    if (isOneOf(extension, {"zip", "rar", "7z", "tar", "gz"}))
        return {QStringLiteral("doc.zipper"), Tint::orange};
    if (isOneOf(extension, {"xls", "xlsx", "csv"}))
        return {QStringLiteral("tablecells.fill"), Tint::green};
    if (isOneOf(extension, {"ppt", "pptx", "key"}))
        return {QStringLiteral("chart.bar.doc.horizontal.fill"), Tint::orange};
    if (isOneOf(extension, {"doc", "docx", "pages", "md", "txt"}))
        return {QStringLiteral("doc.text.fill"), Tint::blue};
    return {QStringLiteral("paperclip.circle.fill"), Tint::secondary};
}

QColor color(Tint tint, const QPalette& palette) {
    switch (tint) {
    case Tint::purple:
        return QColor(0x9B, 0x59, 0xD0);
    case Tint::red:
        return QColor(0xE5, 0x48, 0x4D);
    case Tint::orange:
        return QColor(0xF0, 0x8C, 0x00);
    case Tint::green:
        return QColor(0x2F, 0x9E, 0x44);
    case Tint::blue:
        return QColor(0x1C, 0x7E, 0xD6);
    case Tint::secondary:
        break;
    }
    return palette.color(QPalette::PlaceholderText);
}

} // namespace tessary::AttachmentIconStyle
