// Symbol images named by text. Each symbol name the screens use maps to a ligature of the
// Material Icons font (fonts-material-design-icons-iconfont, compiled into the program), which
// draws it by that name.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>

#include <optional>
#include <span>
#include <string_view>

class QPainter;

namespace tessary::SystemSymbol {

struct Entry {
    std::string_view name;
    std::string_view ligature;
};

// The whole table, sorted by name.
std::span<const Entry> table();

// The ligature for a symbol name; none for a name the table does not hold.
std::optional<std::string_view> ligature(std::string_view name);

inline constexpr const char* kFontFamily = "Material Icons";
// The font's file in the program's resources, registered on first use of font().
inline constexpr const char* kBundledFontResource = ":/fonts/MaterialIcons-Regular.ttf";

// The icon font at the size that matches a text font of `textPixelSize`.
QFont font(qreal textPixelSize);

// Draws the symbol centred in `rect`; an unknown name draws nothing.
void draw(QPainter& painter, const QRectF& rect, std::string_view name, qreal textPixelSize, const QColor& color);

// A square icon of side `side` for widgets that take a QIcon (menus, tool buttons).
QIcon icon(std::string_view name, const QColor& color, int side = 16);

} // namespace tessary::SystemSymbol
