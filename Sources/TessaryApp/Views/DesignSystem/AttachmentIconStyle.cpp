// Attachment icons: the first rule that holds wins.
#include "Views/DesignSystem/AttachmentIconStyle.h"

#include "Models/MailAccount.h"
#include "Platform/Text.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace tessary::AttachmentIconStyle {

namespace {

// An exact, case-sensitive comparison: the caller passes a lower-cased extension, and the lists
// must be written in lower case.
bool isOneOf(std::string_view extension, std::initializer_list<std::string_view> extensions) {
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

} // namespace

Icon iconAndColor(const QString& fileName, const QString& mimeType) {
    const std::string extension = text::lowercased(text::pathExtension(fileName.toStdString()));
    // Either test is enough, and it comes before the others: "report.pdf" sent as image/png shows
    // as a photo, and so does "scan.png" sent as application/pdf.
    if (mimeType.startsWith(QLatin1String("image/")) ||
        isOneOf(extension, {"png", "jpg", "jpeg", "gif", "webp", "heic"}))
        return {QStringLiteral("photo.fill"), Tint::purple};
    // A forwarded message opens in our own preview: it shows as a mail.
    if (extension == "eml" || mimeType.compare(QLatin1String("message/rfc822"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("envelope.fill"), Tint::blue};
    // The type must match in full, so one with parameters after it counts as a PDF only through
    // the file name.
    if (extension == "pdf" || mimeType == QLatin1String("application/pdf"))
        return {QStringLiteral("doc.richtext.fill"), Tint::red};
    // From here on only the extension decides: an application/zip attachment whose name has no
    // extension falls through to the paperclip.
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

// The standard named colours are those of the account colours.
QColor color(Tint tint, const QPalette& palette) {
    // No default case, so the compiler can warn when a new tint is left out. Only secondary leaves
    // the switch, as it alone depends on the palette.
    switch (tint) {
    case Tint::purple:
        return swiftUIColor(AccountColor::purple);
    case Tint::red:
        return swiftUIColor(AccountColor::red);
    case Tint::orange:
        return swiftUIColor(AccountColor::orange);
    case Tint::green:
        return swiftUIColor(AccountColor::green);
    case Tint::blue:
        return swiftUIColor(AccountColor::blue);
    case Tint::secondary:
        break;
    }
    return secondaryLabel(palette);
}

} // namespace tessary::AttachmentIconStyle
