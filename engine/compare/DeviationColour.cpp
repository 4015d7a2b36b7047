/*
 * Turns a signed deviation into a colour: a fixed green within the tolerance or when not finite,
 * otherwise red for gouge or blue for excess, deepening linearly up to the scale.
 */
#include "engine/compare/DeviationColour.h"

#include <algorithm>
#include <cmath>

namespace {

std::uint8_t Channel(double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

} // namespace

DeviationRgb DeviationColour(double deviation, double tolerance, double scale) {
    DeviationRgb c;
    const double a = std::fabs(deviation);
    if (!std::isfinite(deviation) || a <= tolerance) {
        c.g = 170;
        c.r = c.b = 40;
        return c;
    }
    // Light just beyond the tolerance, full at the scale.
    const double span = std::max(scale - tolerance, 1e-12);
    // With tolerance 0.05 and scale 0.25, a deviation of -0.15 gives t 0.5: red 228, green and
    // blue 95.
    const double t = std::clamp((a - tolerance) / span, 0.0, 1.0);
    const std::uint8_t pale = Channel(190.0 * (1.0 - t));
    if (deviation < 0.0) {
        c.r = Channel(255.0 - 55.0 * t);
        c.g = c.b = pale;
    } else {
        c.b = Channel(255.0 - 55.0 * t);
        c.r = c.g = pale;
    }
    return c;
}

double DeviationScale(double maxGouge, double maxExcess, double tolerance) {
    return std::max({maxGouge, maxExcess, 2.0 * tolerance});
}
