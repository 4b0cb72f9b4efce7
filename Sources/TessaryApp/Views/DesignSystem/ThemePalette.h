// The theme palettes of the eight visual themes, the font design each theme gives to display
// titles; the fixed display colours of accounts and colour labels come with it.
#pragma once

#include "ViewModels/DisplayColors.h"
#include "ViewModels/ViewModelEnumerations.h"
#include "Views/DesignSystem/DesignFonts.h"

#include <QColor>

namespace tessary {

// Each lookup takes the dark column exactly for ColorScheme::dark.
QColor accentTint(VisualVibe vibe, ColorScheme scheme);   // icons, highlights, selected elements
QColor chromeFill(VisualVibe vibe, ColorScheme scheme);   // top bar, page header, drawers
QColor paperFill(VisualVibe vibe, ColorScheme scheme);    // base of the backdrop, preview panes
QColor sidebarFill(VisualVibe vibe, ColorScheme scheme);  // the sidebar column
QColor listFill(VisualVibe vibe, ColorScheme scheme);     // the message list and list-like panels

// The design of the message list's display texts and of the page header's title.
FontDesign listFontDesign(VisualVibe vibe);

} // namespace tessary
