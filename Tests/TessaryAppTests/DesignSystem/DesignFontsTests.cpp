// The font designs: installed families with the Noto CJK face of the interface language behind
// them, sized in logical pixels like the geometry around them.
#include "Localization/L10n.h"
#include "Views/DesignSystem/DesignFonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Each design must give exactly two families in order, the Latin face and then the CJK face of the
// language. Rounded in Simplified Chinese, for example, is Quicksand followed by Noto Sans CJK SC.
// Each name must also be installed, as Qt would otherwise quietly substitute another font.
TEST(DesignFonts, everyDesignMapsToInstalledFamiliesWithItsCJKFace) {
    const std::tuple<FontDesign, QString, QString> cases[] = {
        {FontDesign::rounded, QStringLiteral("Quicksand"), QStringLiteral("Noto Sans CJK")},
        {FontDesign::serif, QStringLiteral("DejaVu Serif"), QStringLiteral("Noto Serif CJK")},
        {FontDesign::monospaced, QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono CJK")},
    };
    const QStringList installed = QFontDatabase::families();
    for (const auto& [language, suffix] : {std::pair{AppLanguage::zhHans, QStringLiteral(" SC")},
                                           std::pair{AppLanguage::ja, QStringLiteral(" JP")}}) {
        L10n::shared().setPreference(language);
        for (const auto& [design, latin, cjk] : cases) {
            const QStringList families = fontFamilies(design);
            EXPECT_EQ(families, (QStringList{latin, cjk + suffix}));
            for (const QString& family : families) EXPECT_TRUE(installed.contains(family)) << family.toStdString();
        }
        // Only the last family is fixed for the standard design; the first follows the application
        // font, as the test further down shows.
        EXPECT_EQ(fontFamilies(FontDesign::standard).last(), QStringLiteral("Noto Sans CJK") + suffix);
    }
    // The preference lives in a shared object and would otherwise carry over into later tests. The
    // checks above are expectations, which do not stop the test, so this line is reached even
    // after a failure.
    L10n::shared().setPreference(AppLanguage::system);
}

TEST(DesignFonts, sizesAreLogicalPixels) {
    // QFontInfo describes the font that was really matched, not the one requested, so this also
    // catches a size taken as points, which would be scaled by the screen's resolution.
    for (qreal size : {10.0, 12.0, 13.0, 18.0, 28.0})
        EXPECT_EQ(QFontInfo(systemFont(size, QFont::Bold, FontDesign::rounded)).pixelSize(), qRound(size));
    EXPECT_EQ(QFontInfo(systemFont(14, QFont::Bold, FontDesign::rounded)).family(), QStringLiteral("Quicksand"));
}

TEST(DesignFonts, aFontAskedForAgainFollowsTheLanguageAndTheApplicationFont) {
    // Asked for once, then again after each change: the second answer is made for the new state.
    L10n::shared().setPreference(AppLanguage::zhHans);
    EXPECT_EQ(systemFont(13, QFont::Medium).families().last(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(systemFont(13, QFont::Medium), systemFont(13, QFont::Medium));
    L10n::shared().setPreference(AppLanguage::ja);
    EXPECT_EQ(systemFont(13, QFont::Medium).families().last(), QStringLiteral("Noto Sans CJK JP"));
    // Going back to the first language catches an answer remembered for Japanese and handed out
    // again.
    L10n::shared().setPreference(AppLanguage::zhHans);
    EXPECT_EQ(systemFont(13, QFont::Medium).families().last(), QStringLiteral("Noto Sans CJK SC"));

    // Kept so that the application font can be put back, which is also part of the test: the
    // family and the upright style must return with it.
    const QFont original = QApplication::font();
    QFont other = original;
    other.setFamilies({QStringLiteral("DejaVu Serif")});
    other.setItalic(true);
    QApplication::setFont(other);
    EXPECT_EQ(systemFont(13, QFont::Medium).families().first(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(systemFont(13, QFont::Medium).italic());
    QApplication::setFont(original);
    EXPECT_EQ(systemFont(13, QFont::Medium).families().first(), original.family());
    EXPECT_FALSE(systemFont(13, QFont::Medium).italic());

    // Sizes, weights and designs are each their own font.
    EXPECT_NE(systemFont(13, QFont::Medium), systemFont(14, QFont::Medium));
    EXPECT_NE(systemFont(13, QFont::Medium), systemFont(13, QFont::Bold));
    EXPECT_NE(systemFont(13, QFont::Medium), systemFont(13, QFont::Medium, FontDesign::rounded));
    L10n::shared().setPreference(AppLanguage::system);
}

} // namespace
} // namespace tessary
