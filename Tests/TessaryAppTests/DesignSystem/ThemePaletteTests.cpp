// The palette tables, tokens and font designs of the visual themes, checked against the values
// of the design tables (copied from them by script, not retyped).
#include "Models/MailAccount.h"
#include "Models/MailMessage.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QColor>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace tessary {
namespace {

// One row holds a role's colour in one theme for both schemes, so a single row gives two
// comparisons.
struct PaletteCase {
    const char* role;
    VisualVibe vibe;
    const char* light; // "r g b", or "white" for the platform's own white
    const char* dark;
};

// The role strings must match those tested in role() below, and the test expects exactly one row
// for each pair of role and theme.
const PaletteCase kPaletteCases[] = {
    {"accentTint", VisualVibe::swiss, "0.15 0.39 0.92", "0.38 0.65 0.98"},
    {"accentTint", VisualVibe::aurora, "0.43 0.30 0.92", "0.62 0.49 1.00"},
    {"accentTint", VisualVibe::warmPaper, "0.72 0.35 0.16", "0.89 0.59 0.32"},
    {"accentTint", VisualVibe::cyberMono, "0.03 0.57 0.70", "0.08 0.90 0.72"},
    {"accentTint", VisualVibe::inkBamboo, "0.14 0.53 0.38", "0.34 0.82 0.62"},
    {"accentTint", VisualVibe::sakuraCream, "0.82 0.32 0.49", "0.96 0.54 0.69"},
    {"accentTint", VisualVibe::amberSunset, "0.86 0.40 0.12", "0.98 0.60 0.28"},
    {"accentTint", VisualVibe::oceanMidnight, "0.12 0.42 0.78", "0.36 0.72 1.00"},
    {"chromeFill", VisualVibe::swiss, "0.955 0.96 0.97", "0.11 0.115 0.125"},
    {"chromeFill", VisualVibe::aurora, "0.915 0.905 0.985", "0.085 0.09 0.185"},
    {"chromeFill", VisualVibe::warmPaper, "0.905 0.87 0.79", "0.155 0.13 0.105"},
    {"chromeFill", VisualVibe::cyberMono, "0.875 0.92 0.945", "0.045 0.075 0.105"},
    {"chromeFill", VisualVibe::inkBamboo, "0.875 0.925 0.898", "0.085 0.13 0.112"},
    {"chromeFill", VisualVibe::sakuraCream, "0.975 0.918 0.935", "0.16 0.11 0.135"},
    {"chromeFill", VisualVibe::amberSunset, "0.975 0.915 0.855", "0.165 0.12 0.095"},
    {"chromeFill", VisualVibe::oceanMidnight, "0.88 0.922 0.972", "0.06 0.095 0.16"},
    {"paperFill", VisualVibe::swiss, "white", "0.145 0.15 0.165"},
    {"paperFill", VisualVibe::aurora, "0.978 0.974 1.00", "0.082 0.09 0.18"},
    {"paperFill", VisualVibe::warmPaper, "0.985 0.962 0.908", "0.145 0.122 0.098"},
    {"paperFill", VisualVibe::cyberMono, "0.958 0.978 0.988", "0.042 0.07 0.10"},
    {"paperFill", VisualVibe::inkBamboo, "0.962 0.982 0.968", "0.082 0.125 0.108"},
    {"paperFill", VisualVibe::sakuraCream, "0.998 0.982 0.988", "0.155 0.108 0.132"},
    {"paperFill", VisualVibe::amberSunset, "0.998 0.978 0.952", "0.158 0.115 0.09"},
    {"paperFill", VisualVibe::oceanMidnight, "0.965 0.98 0.998", "0.055 0.09 0.155"},
    {"sidebarFill", VisualVibe::swiss, "0.925 0.933 0.948", "0.095 0.10 0.11"},
    {"sidebarFill", VisualVibe::aurora, "0.895 0.88 0.98", "0.07 0.075 0.165"},
    {"sidebarFill", VisualVibe::warmPaper, "0.885 0.842 0.752", "0.135 0.112 0.09"},
    {"sidebarFill", VisualVibe::cyberMono, "0.845 0.90 0.93", "0.035 0.06 0.088"},
    {"sidebarFill", VisualVibe::inkBamboo, "0.845 0.905 0.872", "0.07 0.112 0.095"},
    {"sidebarFill", VisualVibe::sakuraCream, "0.96 0.892 0.915", "0.14 0.095 0.118"},
    {"sidebarFill", VisualVibe::amberSunset, "0.962 0.888 0.812", "0.145 0.102 0.08"},
    {"sidebarFill", VisualVibe::oceanMidnight, "0.85 0.902 0.962", "0.048 0.08 0.14"},
    {"listFill", VisualVibe::swiss, "0.975 0.98 0.985", "0.125 0.13 0.145"},
    {"listFill", VisualVibe::aurora, "0.948 0.942 0.995", "0.10 0.108 0.215"},
    {"listFill", VisualVibe::warmPaper, "0.948 0.916 0.848", "0.165 0.14 0.112"},
    {"listFill", VisualVibe::cyberMono, "0.918 0.948 0.965", "0.055 0.09 0.125"},
    {"listFill", VisualVibe::inkBamboo, "0.922 0.955 0.935", "0.098 0.145 0.125"},
    {"listFill", VisualVibe::sakuraCream, "0.988 0.952 0.964", "0.178 0.122 0.15"},
    {"listFill", VisualVibe::amberSunset, "0.988 0.95 0.908", "0.18 0.132 0.104"},
    {"listFill", VisualVibe::oceanMidnight, "0.925 0.952 0.985", "0.072 0.112 0.185"},
};

// The colour is held as a function because the rows call different overloads, one for account
// colours and one for label colours, and std::function gives them one type.
struct FixedColourCase {
    std::function<QColor()> colour;
    const char* rgb;
};

// Turns "0.15 0.39 0.92" into an opaque colour with those three fractions. The string must have
// three parts separated by single spaces, since the parts are indexed without a check; "white"
// therefore has to be handled by the caller.
QColor expected(const char* rgb) {
    const QStringList parts = QString::fromLatin1(rgb).split(QLatin1Char(' '));
    return QColor::fromRgbF(parts[0].toFloat(), parts[1].toFloat(), parts[2].toFloat());
}

QColor role(const char* name, VisualVibe vibe, ColorScheme scheme) {
    const std::string r = name;
    if (r == "accentTint") return accentTint(vibe, scheme);
    if (r == "chromeFill") return chromeFill(vibe, scheme);
    if (r == "paperFill") return paperFill(vibe, scheme);
    if (r == "sidebarFill") return sidebarFill(vibe, scheme);
    // The last return serves listFill and also any string not matched above, so a new role needs
    // its own line before this one.
    return listFill(vibe, scheme);
}

void expectColour(const QColor& actual, const char* rgb, const std::string& what) {
    // This branch must come first: "white" splits into a single part, and expected() would read
    // past the end of the list.
    if (std::string(rgb) == "white") {
        EXPECT_EQ(actual, QColor(Qt::white)) << what;
        return;
    }
    const QColor want = expected(rgb);
    // The comparison uses 16 bits per channel, which catches differences that 8 bits hide. For
    // example, 0.955 and 0.957 both round to 244 of 255, but to 62586 and 62717 of 65535.
    EXPECT_EQ(actual.rgba64(), want.rgba64()) << what << ": " << actual.name().toStdString();
    EXPECT_EQ(actual.alpha(), 255) << what;
}

TEST(ThemePalette, everyThemeRoleAndSchemeMatchesTheTable) {
    // Five roles times eight themes make 40 rows. Without this check a lost row would go
    // unnoticed, as the loop only tests what the table holds.
    ASSERT_EQ(std::size(kPaletteCases), 5u * 8u);
    for (const PaletteCase& c : kPaletteCases) {
        // Names the role and theme in a failure, because all 80 comparisons go through the same
        // helper.
        const std::string what = std::string(c.role) + " " + std::string(rawValue(c.vibe));
        expectColour(role(c.role, c.vibe, ColorScheme::light), c.light, what + " light");
        expectColour(role(c.role, c.vibe, ColorScheme::dark), c.dark, what + " dark");
    }
}

// Swiss is the only theme whose paper is plain white, and only in the light scheme; its dark paper
// is a dark grey from the table.
TEST(ThemePalette, swissPaperIsThePlatformWhiteOutsideDark) {
    EXPECT_EQ(paperFill(VisualVibe::swiss, ColorScheme::light), QColor(Qt::white));
    EXPECT_NE(paperFill(VisualVibe::swiss, ColorScheme::dark), QColor(Qt::white));
}

TEST(ThemePalette, accountAndLabelColoursMatchTheTable) {
    // The enum type picks the overload, so equal names do not mean equal colours: red is 0.96 0.28
    // 0.26 for an account but 0.92 0.32 0.30 for a label.
    const FixedColourCase cases[] = {
    {[] { return swiftUIColor(AccountColor::blue); }, "0.06 0.52 0.99"},
    {[] { return swiftUIColor(AccountColor::green); }, "0.16 0.78 0.42"},
    {[] { return swiftUIColor(AccountColor::orange); }, "0.98 0.58 0.10"},
    {[] { return swiftUIColor(AccountColor::purple); }, "0.68 0.34 0.94"},
    {[] { return swiftUIColor(AccountColor::red); }, "0.96 0.28 0.26"},
    {[] { return swiftUIColor(AccountColor::teal); }, "0.14 0.70 0.82"},
    {[] { return swiftUIColor(AccountColor::pink); }, "0.96 0.24 0.44"},
    {[] { return swiftUIColor(AccountColor::indigo); }, "0.37 0.36 0.90"},
    {[] { return swiftUIColor(MailLabelColor::red); }, "0.92 0.32 0.30"},
    {[] { return swiftUIColor(MailLabelColor::orange); }, "0.95 0.58 0.16"},
    {[] { return swiftUIColor(MailLabelColor::green); }, "0.22 0.72 0.45"},
    {[] { return swiftUIColor(MailLabelColor::blue); }, "0.22 0.55 0.94"},
    {[] { return swiftUIColor(MailLabelColor::purple); }, "0.64 0.38 0.88"},
    };
    // Eight account colours and five label colours. A colour added to either enum needs a row here
    // and a new count.
    ASSERT_EQ(std::size(cases), 8u + 5u);
    // The rows carry no name, so the expected value doubles as the label in a failure message.
    for (const FixedColourCase& c : cases) expectColour(c.colour(), c.rgb, c.rgb);
}

TEST(ThemePalette, listFontDesignPerTheme) {
    // Eight themes share four designs, so several themes map to the same one; each theme has its
    // own row to pin its choice.
    const std::pair<VisualVibe, FontDesign> cases[] = {
        {VisualVibe::swiss, FontDesign::standard},      {VisualVibe::aurora, FontDesign::rounded},
        {VisualVibe::warmPaper, FontDesign::serif},     {VisualVibe::cyberMono, FontDesign::monospaced},
        {VisualVibe::inkBamboo, FontDesign::serif},     {VisualVibe::sakuraCream, FontDesign::rounded},
        {VisualVibe::amberSunset, FontDesign::rounded}, {VisualVibe::oceanMidnight, FontDesign::standard},
    };
    for (const auto& [vibe, design] : cases) EXPECT_EQ(listFontDesign(vibe), design) << rawValue(vibe);
}

struct TokenCase {
    // A pointer, so that the very token object the application uses is resolved, once for each
    // palette.
    const ThemeToken* token;
    const char* name;
    QPalette::ColorRole role;
    // The share of the palette colour's opacity that the token keeps; 1.0 means the colour is used
    // as it is.
    double opacity;
};

TEST(VelinTheme, tokensResolveThroughThePaletteInForce) {
    // Tokens that share a palette role differ only in opacity. The hairlines and the subtle and
    // hover fills all use the text colour, so they darken a light page and lighten a dark one.
    const TokenCase cases[] = {
        {&VelinTheme::windowCanvas, "windowCanvas", QPalette::Window, 1.0},
        {&VelinTheme::elevatedSurface, "elevatedSurface", QPalette::Button, 1.0},
        {&VelinTheme::paperSurface, "paperSurface", QPalette::Base, 1.0},
        {&VelinTheme::hairline, "hairline", QPalette::WindowText, 0.075},
        {&VelinTheme::strongHairline, "strongHairline", QPalette::WindowText, 0.12},
        {&VelinTheme::subtleFill, "subtleFill", QPalette::WindowText, 0.04},
        {&VelinTheme::hoverFill, "hoverFill", QPalette::WindowText, 0.055},
        {&VelinTheme::selectedFill, "selectedFill", QPalette::Highlight, 0.115},
    };
    const QPalette light = ColorSchemeController::lightPalette();
    const QPalette dark = ColorSchemeController::darkPalette();
    for (const TokenCase& c : cases) {
        for (const QPalette* palette : {&light, &dark}) {
            // The palette is passed in, so both appearances can be tested without touching the
            // application's own palette.
            const QColor colour = c.token->resolve(*palette);
            const QColor base = palette->color(c.role);
            // rgb() leaves out the opacity, so this compares the colour alone; the opacity has its
            // own check next.
            EXPECT_EQ(colour.rgb(), base.rgb()) << c.name;
            // The tolerance is one step of an 8-bit channel. An opacity of 0.075 is 19.125 of 255,
            // and stored as 19 it reads back as about 0.0745.
            EXPECT_NEAR(colour.alphaF(), c.opacity, 1.0 / 255) << c.name;
        }
        // The same token object gives the other appearance's colour: nothing is rebuilt.
        EXPECT_NE(c.token->resolve(light), c.token->resolve(dark)) << c.name;
    }
}

TEST(VelinTheme, materialsAreTintedWindowFillsHeavierAsTheyThicken) {
    const QPalette dark = ColorSchemeController::darkPalette();
    // Starting from zero means that even the thinnest material must have some opacity.
    double previous = 0;
    // The order matters: each material is compared with the one before it, so the list has to run
    // from thinnest to thickest.
    for (Material material : {Material::ultraThin, Material::thin, Material::regular, Material::thick}) {
        const QColor fill = materialFill(material, dark);
        EXPECT_EQ(fill.rgb(), dark.color(QPalette::Window).rgb());
        EXPECT_GT(fill.alphaF(), previous);
        // Even the thickest material stays below full opacity, so what lies behind it still shows
        // through a little.
        EXPECT_LT(fill.alphaF(), 1.0);
        previous = fill.alphaF();
    }
}

TEST(VelinTheme, schemeOfAPaletteFollowsItsLightness) {
    // The scheme is worked out from the palette alone. Code that has only a palette at hand
    // depends on this to choose between light and dark colours.
    EXPECT_EQ(colorScheme(ColorSchemeController::lightPalette()), ColorScheme::light);
    EXPECT_EQ(colorScheme(ColorSchemeController::darkPalette()), ColorScheme::dark);
}

} // namespace
} // namespace tessary
