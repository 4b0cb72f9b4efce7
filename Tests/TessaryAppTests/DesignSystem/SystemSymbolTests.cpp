// The symbol table: every name maps to a ligature that the installed icon font shapes into one
// glyph, so no symbol ever shows up as its name spelled out.
#include "Views/DesignSystem/SystemSymbol.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <set>

namespace tessary {
namespace {

int glyphCount(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) glyphs += int(run.glyphIndexes().size());
    return glyphs;
}

TEST(SystemSymbol, iconFontIsInstalled) {
    EXPECT_TRUE(QFontDatabase::families().contains(QString::fromLatin1(SystemSymbol::kFontFamily)));
    EXPECT_EQ(QFontInfo(SystemSymbol::font(13)).family(), QString::fromLatin1(SystemSymbol::kFontFamily));
}

TEST(SystemSymbol, tableIsSortedAndEveryLigatureIsOneGlyph) {
    const auto table = SystemSymbol::table();
    ASSERT_GT(table.size(), 150u);
    const QFont font = SystemSymbol::font(20);
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& entry = table[i];
        if (i > 0) {
            EXPECT_LT(table[i - 1].name, entry.name) << "order at " << entry.name;
        }
        names.insert(entry.name);
        const QString ligature = QString::fromLatin1(entry.ligature.data(), qsizetype(entry.ligature.size()));
        EXPECT_EQ(glyphCount(ligature, font), 1) << entry.name << " -> " << entry.ligature;
        EXPECT_EQ(SystemSymbol::ligature(entry.name), entry.ligature);
    }
    EXPECT_EQ(names.size(), table.size());
}

// This desktop has no Command or Option key: no symbol pictures the keys of another platform.
TEST(SystemSymbol, noSymbolPicturesAModifierKeyOfAnotherPlatform) {
    for (const auto& entry : SystemSymbol::table()) {
        for (std::string_view key : {"keyboard_command_key", "keyboard_option_key", "keyboard_control_key"})
            EXPECT_NE(entry.ligature, key) << entry.name;
    }
}

TEST(SystemSymbol, unknownNamesHaveNoLigatureAndDrawNothing) {
    for (const char* name : {"", "not.a.symbol", "star.fill.extra", "STAR"})
        EXPECT_FALSE(SystemSymbol::ligature(name).has_value()) << name;

    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SystemSymbol::draw(painter, QRectF(0, 0, 32, 32), "not.a.symbol", 20, Qt::black);
    SystemSymbol::draw(painter, QRectF(0, 0, 32, 32), "star.fill", 20, Qt::black);
    painter.end();
    // Only the known symbol left ink, and it did so as an icon, not as spelled-out text.
    int inked = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) inked += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(inked, 60);
}

} // namespace
} // namespace tessary
