// What a screenshot kept for a look by eye must show before it is kept: something drawn, at the
// size of what it shows, light or dark as its theme, and a difference where two states differ.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tessary::testing {

// The part of `image` that `region` covers, all of it for an empty region.
inline QRect pictureRegion(const QImage& image, QRect region) {
    return region.isEmpty() ? image.rect() : region.intersected(image.rect());
}

// How many colours the region holds, counted up to `enough`.
inline int colourCount(const QImage& image, QRect region = {}, int enough = 16) {
    std::set<QRgb> colours;
    const QRect r = pictureRegion(image, region);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            colours.insert(image.pixel(x, y) | 0xff000000u);
            if (int(colours.size()) >= enough) return enough;
        }
    return int(colours.size());
}

// The mean lightness of the region, 0 (black) to 1 (white).
inline double meanLightness(const QImage& image, QRect region = {}) {
    const QRect r = pictureRegion(image, region);
    if (r.isEmpty()) return 0;
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) sum += QColor(image.pixel(x, y)).lightnessF();
    return sum / (double(r.width()) * r.height());
}

// The share of the region's pixels that differ between two pictures of one size.
inline double differingShare(const QImage& a, const QImage& b, QRect region = {}) {
    if (a.size() != b.size()) return 1;
    const QRect r = pictureRegion(a, region);
    if (r.isEmpty()) return 0;
    long differing = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) differing += (a.pixel(x, y) | 0xff000000u) != (b.pixel(x, y) | 0xff000000u);
    return double(differing) / (double(r.width()) * r.height());
}

// A picture with more than a plain fill in it, of `logical` size when one is given (device pixels
// may be more).
inline void expectDrawn(const QImage& image, const QString& name, QSize logical = {}) {
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    if (logical.isValid()) {
        EXPECT_EQ(image.deviceIndependentSize().toSize(), logical) << name.toStdString();
    }
    EXPECT_GE(colourCount(image), 8) << name.toStdString() << " is blank or a plain fill";
}

// A light theme's picture is light, a dark theme's dark.
inline void expectScheme(const QImage& image, bool dark, const QString& name) {
    const double lightness = meanLightness(image);
    if (dark) {
        EXPECT_LT(lightness, 0.45) << name.toStdString();
    } else {
        EXPECT_GT(lightness, 0.55) << name.toStdString();
    }
}

} // namespace tessary::testing
