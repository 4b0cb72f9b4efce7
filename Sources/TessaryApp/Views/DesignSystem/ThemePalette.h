// The theme palettes of the eight visual themes, the font design each theme gives to display
// titles, and the fixed display colours of accounts and colour labels.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"
#include "Views/DesignSystem/DesignFonts.h"

#include <QColor>

namespace tessary {

enum class AccountColor;
enum class MailLabelColor;

// Each lookup takes the dark column exactly for ColorScheme::dark.
QColor accentTint(VisualVibe vibe, ColorScheme scheme);   // icons, highlights, selected elements
QColor chromeFill(VisualVibe vibe, ColorScheme scheme);   // top bar, page header, drawers
QColor paperFill(VisualVibe vibe, ColorScheme scheme);    // base of the backdrop, preview panes
QColor sidebarFill(VisualVibe vibe, ColorScheme scheme);  // the sidebar column
QColor listFill(VisualVibe vibe, ColorScheme scheme);     // the message list and list-like panels

// The design of the message list's display texts and of the page header's title.
FontDesign listFontDesign(VisualVibe vibe);

// The display colour of an account or a colour label, the same in light and dark.
QColor swiftUIColor(AccountColor color);
QColor swiftUIColor(MailLabelColor label);

} // namespace tessary
