// Font families per design. Rounded has no system face on Linux: Quicksand (fonts-quicksand) is
// the installed rounded family; serif and monospaced use DejaVu, whose CJK companions are Noto.
#include "Views/DesignSystem/DesignFonts.h"

#include "Localization/L10n.h"

#include <QApplication>
#include <QScreen>

namespace tessary {
namespace {

QString cjkSuffix() {
    // Han glyphs differ between Chinese and Japanese; follow the language the interface speaks.
    return L10n::shared().resolvedLanguage() == ResolvedLanguage::japanese ? QStringLiteral("JP")
                                                                           : QStringLiteral("SC");
}

} // namespace

QStringList fontFamilies(FontDesign design) {
    const QString cjk = cjkSuffix();
    switch (design) {
    case FontDesign::standard:
        return {QApplication::font().family(), QStringLiteral("Noto Sans CJK ") + cjk};
    case FontDesign::rounded:
        return {QStringLiteral("Quicksand"), QStringLiteral("Noto Sans CJK ") + cjk};
    case FontDesign::serif:
        return {QStringLiteral("DejaVu Serif"), QStringLiteral("Noto Serif CJK ") + cjk};
    case FontDesign::monospaced:
        return {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono CJK ") + cjk};
    }
    return {};
}

QFont systemFont(qreal pixelSize, QFont::Weight weight, FontDesign design) {
    QFont font = QApplication::font();
    font.setFamilies(fontFamilies(design));
    if (design == FontDesign::monospaced) font.setStyleHint(QFont::Monospace);
    // Sizes are logical pixels, like the geometry beside them; a point size at the screen's
    // logical resolution keeps the fractions that setPixelSize would round.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(pixelSize * 72.0 / (dpi > 0 ? dpi : 96.0));
    font.setWeight(weight);
    return font;
}

QFont captionFont() { return systemFont(10); }

} // namespace tessary
