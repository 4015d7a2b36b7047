/*
 * Set turns a comparison's per-pixel deviations into colours once, so At is only a lookup for each
 * corner drawn, and Clear drops them. Each Set, and each Clear that finds the colouring active,
 * bumps the generation so drawings are remade. OverlayLines formats the maxima kept alongside.
 */
#include "engine/compare/StockColouring.h"

#include <algorithm>
#include <cmath>

#include "engine/compare/DeviationText.h"
#include "geometry/TextFormat.h"

void StockColouring::Set(const DeviationResult& result) {
    frame_ = result.frame;
    gouge_ = result.gouge;
    excess_ = result.excess;
    tolerance_ = result.tolerance;
    const double scale = DeviationScale(gouge_.max, excess_.max, tolerance_);
    colours_.resize(result.deviation.size());
    for (std::size_t k = 0; k < colours_.size(); ++k)
        colours_[k] = DeviationColour(result.deviation[k], tolerance_, scale);
    // A colour count that differs from the frame's pixel count leaves the colouring inactive, so
    // At never indexes past the grid; the generation still moves.
    active_ = !colours_.empty() && colours_.size() == frame_.Count();
    ++generation_;
}

void StockColouring::Clear() {
    if (!active_)
        return;
    active_ = false;
    colours_.clear();
    ++generation_;
}

DeviationRgb StockColouring::At(double x, double y) const {
    if (!active_)
        return DeviationRgb{};
    // Pixel units less a half, so rounding picks the nearest centre: with xMin 0 and step 2, x = 5
    // gives 2.5 - 0.5 = 2, pixel 2, whose centre is 5. A zero step makes fx not finite, which
    // falls back to pixel 0.
    const double fx = (x - frame_.xMin) / frame_.StepX() - 0.5;
    const double fy = (y - frame_.yMin) / frame_.StepY() - 0.5;
    const int i = std::clamp(static_cast<int>(std::lround(std::isfinite(fx) ? fx : 0.0)), 0,
                             frame_.pixelsX - 1);
    const int j = std::clamp(static_cast<int>(std::lround(std::isfinite(fy) ? fy : 0.0)), 0,
                             frame_.pixelsY - 1);
    return colours_[static_cast<std::size_t>(j) * frame_.pixelsX + i];
}

std::vector<std::string> StockColouring::OverlayLines(const std::string& unit) const {
    if (!active_)
        return {};
    return {DeviationSideLine("Gouge", gouge_, unit), DeviationSideLine("Excess", excess_, unit),
            FormatText("Tolerance: %.4g %s", tolerance_, unit.c_str())};
}
