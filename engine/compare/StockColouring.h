// The stock coloured by its deviation from the design: a colour for any
// point of the stock seen from above, looked up in the deviation of the
// depth grid pixel under it, in the deviation map's colours. The cells'
// drawing asks it for each corner while it is active.
#pragma once

#include <string>
#include <vector>

#include "engine/compare/Deviation.h"
#include "engine/compare/DeviationColour.h"

class StockColouring {
public:
    // Takes the deviation of a comparison (and is active from then on).
    void Set(const DeviationResult& result);
    // Back to the stock's own material.
    void Clear();
    bool Active() const { return active_; }
    // Changes whenever the colours do, so that drawings made with the old
    // ones are made anew.
    unsigned Generation() const { return generation_; }

    // The colour at (x, y) in the job's coordinates: the nearest pixel's.
    DeviationRgb At(double x, double y) const;
    // The maxima as the overlay shows them.
    std::vector<std::string> OverlayLines(const std::string& unit) const;

private:
    bool active_ = false;
    unsigned generation_ = 0;
    GridFrame frame_;
    std::vector<DeviationRgb> colours_;
    DeviationSide gouge_, excess_;
    double tolerance_ = 0.0;
};
