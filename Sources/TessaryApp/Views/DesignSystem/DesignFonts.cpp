// Font families per design. Rounded has no system face on Linux: Quicksand (fonts-quicksand) is
// the installed rounded family; serif and monospaced use DejaVu, whose CJK companions are Noto.
#include "Views/DesignSystem/DesignFonts.h"

#include "Localization/L10n.h"

#include <QApplication>
#include <QScreen>

#include <map>
#include <tuple>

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
    // A font handed out again keeps the font engines it has found, so that measuring and drawing
    // with it skip the font database. The fonts made follow the application font, the language
    // and the screen's resolution: a change of any of them starts the kept fonts anew.
    struct Made {
        QFont base;
        bool japanese = false;
        qreal dpi = 0;
        std::map<std::tuple<qreal, int, FontDesign>, QFont> fonts;
    };
    thread_local Made made;
    const QFont base = QApplication::font();
    const bool japanese = L10n::shared().resolvedLanguage() == ResolvedLanguage::japanese;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    if (made.japanese != japanese || made.dpi != dpi || made.base != base) {
        made.fonts.clear();
        made.base = base;
        made.japanese = japanese;
        made.dpi = dpi;
    }
    const auto key = std::tuple(pixelSize, int(weight), design);
    if (const auto found = made.fonts.find(key); found != made.fonts.end()) return found->second;

    QFont font = base;
    font.setFamilies(fontFamilies(design));
    if (design == FontDesign::monospaced) font.setStyleHint(QFont::Monospace);
    // Sizes are logical pixels, like the geometry beside them; a point size at the screen's
    // logical resolution keeps the fractions that setPixelSize would round.
    font.setPointSizeF(pixelSize * 72.0 / (dpi > 0 ? dpi : 96.0));
    font.setWeight(weight);
    made.fonts.emplace(key, font);
    return font;
}

QFont captionFont() { return systemFont(10); }

} // namespace tessary
