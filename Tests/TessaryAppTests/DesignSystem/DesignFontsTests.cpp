// The font designs: installed families with the Noto CJK face of the interface language behind
// them, sized in logical pixels like the geometry around them.
#include "Localization/L10n.h"
#include "Views/DesignSystem/DesignFonts.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace tessary {
namespace {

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
        EXPECT_EQ(fontFamilies(FontDesign::standard).last(), QStringLiteral("Noto Sans CJK") + suffix);
    }
    L10n::shared().setPreference(AppLanguage::system);
}

TEST(DesignFonts, sizesAreLogicalPixels) {
    for (qreal size : {10.0, 12.0, 13.0, 18.0, 28.0})
        EXPECT_EQ(QFontInfo(systemFont(size, QFont::Bold, FontDesign::rounded)).pixelSize(), qRound(size));
    EXPECT_EQ(QFontInfo(systemFont(14, QFont::Bold, FontDesign::rounded)).family(), QStringLiteral("Quicksand"));
}

} // namespace
} // namespace tessary
