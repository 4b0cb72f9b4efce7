// The semantic colour tokens every screen draws with. A token stores no colour: it names a role
// of the widget's palette (and an opacity), so it follows light and dark by itself.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QColor>
#include <QPalette>

namespace tessary {

struct ThemeToken {
    enum class Source { window, control, text, primary, accent };
    Source source;
    double opacity;

    QColor resolve(const QPalette& palette) const;
    bool operator==(const ThemeToken&) const = default;
};

class VelinTheme {
public:
    VelinTheme() = delete;

    static const ThemeToken windowCanvas;    // background of the main window
    static const ThemeToken elevatedSurface; // cards and grouped containers
    static const ThemeToken paperSurface;    // text input backgrounds and writing surfaces
    static const ThemeToken hairline;        // one-point borders of cards, pills and dividers
    static const ThemeToken strongHairline;  // unfocused input fields, overlay panels
    static const ThemeToken subtleFill;      // resting fill of pills and key caps
    static const ThemeToken hoverFill;       // a control under the pointer
    static const ThemeToken selectedFill;    // the selected row
    static const ThemeToken focusRing;       // the ring around the control with the keyboard focus
};

// The platform colours the views name besides the tokens: the label colour in its four
// emphasis levels and the accent, read from the palette in force.
QColor primaryColor(const QPalette& palette, double opacity = 1.0);
QColor secondaryLabel(const QPalette& palette);
QColor tertiaryLabel(const QPalette& palette);
QColor quaternaryLabel(const QPalette& palette);
QColor accentColor(const QPalette& palette);
QColor systemOrange(ColorScheme scheme);
QColor systemGreen(ColorScheme scheme);

// Translucent materials: there is no blur behind windows here, so a material is the window
// colour as a tinted fill, more opaque the heavier the material.
enum class Material { ultraThin, thin, regular, thick };
QColor materialFill(Material material, const QPalette& palette);

// Dark exactly when the palette's window is darker than its text.
ColorScheme colorScheme(const QPalette& palette);

QColor withOpacity(QColor color, double opacity);
QColor mix(const QColor& from, const QColor& to, double progress);

} // namespace tessary
