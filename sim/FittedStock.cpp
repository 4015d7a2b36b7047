/*
 * Sizes the default flat stock: LargestToolRadius finds the job's widest tool at its deepest Z,
 * and FittedStock pads the path box by it, widening any side still narrower than a fallback width.
 */
#include "sim/FittedStock.h"

#include <algorithm>
#include <cmath>

#include "engine/BlockCell.h"

double FallbackStockWidth(bool metric) {
    return metric ? 1.0 : 1.0 / 25.4;
}

double LargestToolRadius(const std::vector<int>& toolNumbers, const std::vector<CToolClass>& crib,
                         bool metric, double deepestZ) {
    double largest = 0.0;
    for (int number : toolNumbers) {
        const int index = findToolByNumber(crib, number);
        if (index < 0)
            continue;
        // A copy, so converting units leaves the crib untouched.
        CToolClass tool = crib[static_cast<size_t>(index)];
        toJobUnits(tool, metric);
        // Clamped to 0 or below: a job staying above the top measures the tool at the top.
        const double depth = std::min(deepestZ, 0.0);
        const double r = std::max(tool.diameter / 2, CutterRadiusAt(tool, depth));
        if (std::isfinite(r))
            largest = std::max(largest, r);
    }
    return largest;
}

GLBox FittedStock(const GLBox& pathBox, double toolRadius, double fallbackWidth) {
    GLBox box = pathBox;
    // A non-finite or non-positive radius pads nothing.
    const double r = std::isfinite(toolRadius) && toolRadius > 0.0 ? toolRadius : 0.0;
    box.min.x() -= r;
    box.max.x() += r;
    box.min.y() -= r;
    box.max.y() += r;
    // Example: a cut along X at y = 0 with radius 0 and fallback 1 gets y from -0.5 to 0.5.
    auto widen = [fallbackWidth](double& lo, double& hi) {
        if (hi - lo >= fallbackWidth)
            return;
        const double middle = (lo + hi) / 2;
        lo = middle - fallbackWidth / 2;
        hi = middle + fallbackWidth / 2;
    };
    widen(box.min.x(), box.max.x());
    widen(box.min.y(), box.max.y());
    return box;
}
