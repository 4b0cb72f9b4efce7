// Colour tables: constant sRGB components in case order.
#include "ViewModels/DisplayColors.h"

#include "Models/MailAccount.h"
#include "Models/MailMessage.h"

#include <cstddef>

namespace tessary {
namespace {

struct Rgb {
    double r, g, b;
};

constexpr Rgb accountColors[] = {
    {0.06, 0.52, 0.99}, // blue
    {0.16, 0.78, 0.42}, // green
    {0.98, 0.58, 0.10}, // orange
    {0.68, 0.34, 0.94}, // purple
    {0.96, 0.28, 0.26}, // red
    {0.14, 0.70, 0.82}, // teal
    {0.96, 0.24, 0.44}, // pink
    {0.37, 0.36, 0.90}, // indigo
};
constexpr Rgb labelColors[] = {
    {0.92, 0.32, 0.30}, // red
    {0.95, 0.58, 0.16}, // orange
    {0.22, 0.72, 0.45}, // green
    {0.22, 0.55, 0.94}, // blue
    {0.64, 0.38, 0.88}, // purple
};

QColor colorOf(Rgb rgb) { return QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b)); }

} // namespace

QColor swiftUIColor(AccountColor color) { return colorOf(accountColors[static_cast<std::size_t>(color)]); }
QColor swiftUIColor(MailLabelColor label) { return colorOf(labelColors[static_cast<std::size_t>(label)]); }

} // namespace tessary
