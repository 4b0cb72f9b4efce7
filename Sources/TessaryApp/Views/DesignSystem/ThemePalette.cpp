// Palette tables: constant sRGB components, looked up by theme and by one test on the scheme.
#include "Views/DesignSystem/ThemePalette.h"

#include <cstddef>

namespace tessary {
namespace {

// Components run from 0 to 1; only the white marker below is negative, and colorOf() catches it
// before it reaches QColor.
struct Rgb {
    double r, g, b;
};
struct PaletteRow {
    Rgb light, dark;
};
// Marks the one light value that is the platform's white itself.
constexpr Rgb kPureWhite{-1, -1, -1};

// Rows in VisualVibe case order.
constexpr PaletteRow accentTintRows[] = {
    {{0.15, 0.39, 0.92}, {0.38, 0.65, 0.98}}, // swiss
    {{0.43, 0.30, 0.92}, {0.62, 0.49, 1.00}}, // aurora
    {{0.72, 0.35, 0.16}, {0.89, 0.59, 0.32}}, // warmPaper
    {{0.03, 0.57, 0.70}, {0.08, 0.90, 0.72}}, // cyberMono
    {{0.14, 0.53, 0.38}, {0.34, 0.82, 0.62}}, // inkBamboo
    {{0.82, 0.32, 0.49}, {0.96, 0.54, 0.69}}, // sakuraCream
    {{0.86, 0.40, 0.12}, {0.98, 0.60, 0.28}}, // amberSunset
    {{0.12, 0.42, 0.78}, {0.36, 0.72, 1.00}}, // oceanMidnight
};
// Each component here is a little higher than its counterpart in the sidebar table, light and
// dark, so the sidebar reads as the deeper of the two surfaces.
constexpr PaletteRow chromeFillRows[] = {
    {{0.955, 0.96, 0.97}, {0.11, 0.115, 0.125}}, // swiss
    {{0.915, 0.905, 0.985}, {0.085, 0.09, 0.185}}, // aurora
    {{0.905, 0.87, 0.79}, {0.155, 0.13, 0.105}}, // warmPaper
    {{0.875, 0.92, 0.945}, {0.045, 0.075, 0.105}}, // cyberMono
    {{0.875, 0.925, 0.898}, {0.085, 0.13, 0.112}}, // inkBamboo
    {{0.975, 0.918, 0.935}, {0.16, 0.11, 0.135}}, // sakuraCream
    {{0.975, 0.915, 0.855}, {0.165, 0.12, 0.095}}, // amberSunset
    {{0.88, 0.922, 0.972}, {0.06, 0.095, 0.16}}, // oceanMidnight
};
// The first light entry is the marker and not a colour, so rows have to be read through colorOf().
constexpr PaletteRow paperFillRows[] = {
    {kPureWhite, {0.145, 0.15, 0.165}}, // swiss
    {{0.978, 0.974, 1.00}, {0.082, 0.09, 0.18}}, // aurora
    {{0.985, 0.962, 0.908}, {0.145, 0.122, 0.098}}, // warmPaper
    {{0.958, 0.978, 0.988}, {0.042, 0.07, 0.10}}, // cyberMono
    {{0.962, 0.982, 0.968}, {0.082, 0.125, 0.108}}, // inkBamboo
    {{0.998, 0.982, 0.988}, {0.155, 0.108, 0.132}}, // sakuraCream
    {{0.998, 0.978, 0.952}, {0.158, 0.115, 0.09}}, // amberSunset
    {{0.965, 0.98, 0.998}, {0.055, 0.09, 0.155}}, // oceanMidnight
};
constexpr PaletteRow sidebarFillRows[] = {
    {{0.925, 0.933, 0.948}, {0.095, 0.10, 0.11}}, // swiss
    {{0.895, 0.88, 0.98}, {0.07, 0.075, 0.165}}, // aurora
    {{0.885, 0.842, 0.752}, {0.135, 0.112, 0.09}}, // warmPaper
    {{0.845, 0.90, 0.93}, {0.035, 0.06, 0.088}}, // cyberMono
    {{0.845, 0.905, 0.872}, {0.07, 0.112, 0.095}}, // inkBamboo
    {{0.96, 0.892, 0.915}, {0.14, 0.095, 0.118}}, // sakuraCream
    {{0.962, 0.888, 0.812}, {0.145, 0.102, 0.08}}, // amberSunset
    {{0.85, 0.902, 0.962}, {0.048, 0.08, 0.14}}, // oceanMidnight
};
// In light mode every row is darker than its paper row. In dark mode the relation turns round and
// the list is the lighter one, except for swiss, whose dark list stays below its paper.
constexpr PaletteRow listFillRows[] = {
    {{0.975, 0.98, 0.985}, {0.125, 0.13, 0.145}}, // swiss
    {{0.948, 0.942, 0.995}, {0.10, 0.108, 0.215}}, // aurora
    {{0.948, 0.916, 0.848}, {0.165, 0.14, 0.112}}, // warmPaper
    {{0.918, 0.948, 0.965}, {0.055, 0.09, 0.125}}, // cyberMono
    {{0.922, 0.955, 0.935}, {0.098, 0.145, 0.125}}, // inkBamboo
    {{0.988, 0.952, 0.964}, {0.178, 0.122, 0.15}}, // sakuraCream
    {{0.988, 0.95, 0.908}, {0.18, 0.132, 0.104}}, // amberSunset
    {{0.925, 0.952, 0.985}, {0.072, 0.112, 0.185}}, // oceanMidnight
};
QColor colorOf(Rgb rgb) {
    // Testing red alone is enough, because no real row has a negative component.
    if (rgb.r < 0) return QColor(Qt::white);
    return QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b));
}

// The theme's numeric value is the row index, with no range check, so a theme that is added or
// moved needs the same change in all five tables. The tables take their length from their rows and
// this parameter accepts exactly eight, so a forgotten or surplus row fails to compile; two
// swapped rows do not.
QColor lookup(const PaletteRow (&rows)[8], VisualVibe vibe, ColorScheme scheme) {
    const PaletteRow& row = rows[static_cast<std::size_t>(vibe)];
    return colorOf(scheme == ColorScheme::dark ? row.dark : row.light);
}

} // namespace

// The five lookups differ only in their table. For example, chromeFill for swiss in the dark
// scheme gives 0.11, 0.115, 0.125, fully opaque because fromRgbF is given no alpha.
QColor accentTint(VisualVibe vibe, ColorScheme scheme) { return lookup(accentTintRows, vibe, scheme); }
QColor chromeFill(VisualVibe vibe, ColorScheme scheme) { return lookup(chromeFillRows, vibe, scheme); }
QColor paperFill(VisualVibe vibe, ColorScheme scheme) { return lookup(paperFillRows, vibe, scheme); }
QColor sidebarFill(VisualVibe vibe, ColorScheme scheme) { return lookup(sidebarFillRows, vibe, scheme); }
QColor listFill(VisualVibe vibe, ColorScheme scheme) { return lookup(listFillRows, vibe, scheme); }

// The switch has no default label, so a compiler that checks enumerations can point out a new
// theme that lacks a font design.
FontDesign listFontDesign(VisualVibe vibe) {
    switch (vibe) {
    case VisualVibe::swiss:
    case VisualVibe::oceanMidnight:
        return FontDesign::standard;
    case VisualVibe::aurora:
    case VisualVibe::sakuraCream:
    case VisualVibe::amberSunset:
        return FontDesign::rounded;
    case VisualVibe::warmPaper:
    case VisualVibe::inkBamboo:
        return FontDesign::serif;
    case VisualVibe::cyberMono:
        return FontDesign::monospaced;
    }
    // Reached only by a value that matches no case.
    return FontDesign::standard;
}

} // namespace tessary
