// The step of the reader's text size, shared by the reader's menu, the View menu and the theme
// gallery's stepper.
#pragma once

namespace tessary {

// One step (±0.1) of the text size from `current`: to the next tenth in the step's direction, so
// that 1.0 stays reachable from the ends (1.35 down gives 1.3, 0.85 up gives 0.9), then kept within
// 0.85 … 1.35.
double steppedFontScale(double current, double step);

} // namespace tessary
