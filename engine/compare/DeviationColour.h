// The colours of the deviation: red where the job gouged the part, green
// within the tolerance, blue where it left material; the deeper the colour,
// the larger the deviation, up to the scale. The deviation map and the
// stock's colouring in the window use the same ones.
#pragma once

#include <cstdint>

struct DeviationRgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// deviation signed (negative: gouge); tolerance and scale positive, the
// colour saturates at scale.
DeviationRgb DeviationColour(double deviation, double tolerance, double scale);
// The scale a map is drawn with: the larger maximum, at least twice the
// tolerance.
double DeviationScale(double maxGouge, double maxExcess, double tolerance);
