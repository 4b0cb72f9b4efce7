// Token resolution against a palette; the label emphasis levels follow the desktop's usual steps.
#include "Views/DesignSystem/VelinTheme.h"

namespace tessary {

// A token stores only where its colour comes from and a factor for the alpha. No palette is needed
// when these constants are initialised, and one token serves light and dark alike.
const ThemeToken VelinTheme::windowCanvas{ThemeToken::Source::window, 1.0};
const ThemeToken VelinTheme::elevatedSurface{ThemeToken::Source::control, 1.0};
const ThemeToken VelinTheme::paperSurface{ThemeToken::Source::text, 1.0};
const ThemeToken VelinTheme::hairline{ThemeToken::Source::primary, 0.075};
const ThemeToken VelinTheme::strongHairline{ThemeToken::Source::primary, 0.12};
const ThemeToken VelinTheme::subtleFill{ThemeToken::Source::primary, 0.04};
const ThemeToken VelinTheme::hoverFill{ThemeToken::Source::primary, 0.055};
const ThemeToken VelinTheme::selectedFill{ThemeToken::Source::accent, 0.115};
const ThemeToken VelinTheme::focusRing{ThemeToken::Source::accent, 0.8};

QColor ThemeToken::resolve(const QPalette& palette) const {
    switch (source) {
    case Source::window:
        return withOpacity(palette.color(QPalette::Window), opacity);
    case Source::control:
        return withOpacity(palette.color(QPalette::Button), opacity);
    case Source::text:
        // Base is the palette's background for text areas, so this source gives the surface behind
        // text and not the colour of the letters.
        return withOpacity(palette.color(QPalette::Base), opacity);
    case Source::primary:
        return primaryColor(palette, opacity);
    case Source::accent:
        return withOpacity(accentColor(palette), opacity);
    }
    return {};
}

// The label levels below and the hairline and fill tokens all start from the window's text colour,
// so they turn light by themselves on a dark palette.
QColor primaryColor(const QPalette& palette, double opacity) {
    return withOpacity(palette.color(QPalette::WindowText), opacity);
}
QColor secondaryLabel(const QPalette& palette) { return primaryColor(palette, 0.55); }
QColor tertiaryLabel(const QPalette& palette) { return primaryColor(palette, 0.32); }
QColor quaternaryLabel(const QPalette& palette) { return primaryColor(palette, 0.22); }
QColor accentColor(const QPalette& palette) { return palette.color(QPalette::Highlight); }

QColor systemOrange(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
}
QColor systemGreen(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
}

// Only the alpha differs between materials, so what was painted underneath shows through: with an
// opaque window colour, regular lets 14 % of it pass.
QColor materialFill(Material material, const QPalette& palette) {
    const QColor base = palette.color(QPalette::Window);
    switch (material) {
    case Material::ultraThin:
        return withOpacity(base, 0.62);
    case Material::thin:
        return withOpacity(base, 0.74);
    case Material::regular:
        return withOpacity(base, 0.86);
    case Material::thick:
        return withOpacity(base, 0.94);
    }
    return base;
}

// The scheme is inferred from the palette itself: text lighter than the window means dark. Equal
// lightness counts as light, because the comparison is strict.
ColorScheme colorScheme(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF()
               ? ColorScheme::dark
               : ColorScheme::light;
}

// Scales the alpha instead of replacing it, so repeated use fades further: a colour at 0.5 given
// 0.5 ends at 0.25. The colour is taken by value and the caller's own stays as it was.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// Moves each component, alpha included, along a straight line: from 0.2 to 0.6 at a progress of
// 0.25 gives 0.3. Progress is not clamped, so callers have to keep it between 0 and 1.
QColor mix(const QColor& from, const QColor& to, double progress) {
    const auto lerp = [progress](float a, float b) { return float(a + (b - a) * progress); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

} // namespace tessary
