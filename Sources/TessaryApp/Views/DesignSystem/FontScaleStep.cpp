#include "Views/DesignSystem/FontScaleStep.h"

#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

constexpr double kMinimumFontScale = 0.85;
constexpr double kMaximumFontScale = 1.35;

} // namespace

double steppedFontScale(double current, double step) {
    // Tenths of the candidate, cut toward where the step came from; the tolerance absorbs the
    // binary noise of sums such as 1.0 + 0.1.
    constexpr double kTolerance = 1e-6;
    const double tenths = (current + step) * 10;
    const double snapped = step >= 0 ? std::floor(tenths + kTolerance) : std::ceil(tenths - kTolerance);
    return std::clamp(snapped / 10, kMinimumFontScale, kMaximumFontScale);
}

} // namespace tessary
