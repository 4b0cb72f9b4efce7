// The symbol font as on a machine without its package: the suite's font configuration names no
// font folder, so every symbol that draws here draws with the copy compiled into the program, as
// one glyph and never as its ligature name spelled out in a text font.
#include "Views/DesignSystem/SystemSymbol.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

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

TEST(BundledSymbolFont, EverySymbolIsOneGlyphWithoutTheMachinesFont) {
    const QString family = QString::fromLatin1(SystemSymbol::kFontFamily);
    ASSERT_FALSE(QFontDatabase::families().contains(family)) << "the machine's fonts are in sight";

    const QFont font = SystemSymbol::font(20);
    EXPECT_TRUE(QFontDatabase::families().contains(family));
    EXPECT_EQ(QFontInfo(font).family(), family);
    for (const SystemSymbol::Entry& entry : SystemSymbol::table()) {
        const QString ligature = QString::fromLatin1(entry.ligature.data(), qsizetype(entry.ligature.size()));
        EXPECT_EQ(glyphCount(ligature, font), 1) << entry.name << " -> " << entry.ligature;
    }

    // Drawn, "inbox" is one symbol about as wide as it is high, not five letters in a row.
    QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SystemSymbol::draw(painter, QRectF(0, 0, 120, 40), "tray", 20, Qt::black);
    painter.end();
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left) << "nothing drawn";
    EXPECT_LE(right - left + 1, 30);
}

} // namespace
} // namespace tessary
