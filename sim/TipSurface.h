// The stock under the tool's tip just before each position of a tick cut,
// for the crash check's plunge rule (a feed going down into the stock): the
// grid's height at the tip's pixel before the tick, lowered by the cutter
// at every earlier position of the same tick. No stamping: a few pixels and
// the cutter's envelope.
#pragma once

#include <vector>

#include "engine/CpuStamp.h"
#include "engine/CutterEnvelope.h"
#include "geometry/GLPoint.h"
#include "sim/CrashCheck.h"

class TipSurface {
public:
    // Reads the grid under the tips of the wanted points (a grid with no
    // depths yet is flat at the top; off the grid there is no stock).
    void Before(const StampGrid& grid, const std::vector<GLPoint>& points,
                const std::vector<char>& wanted);
    // Sets surfaceUnderTip of the wanted points' cuts: what Before read, less
    // what the cutter took there at the points before them.
    void After(const CutterEnvelope& cutter, const std::vector<GLPoint>& points,
               std::vector<PositionCut>& cuts) const;

private:
    struct Tip {
        bool wanted = false;
        double x = 0.0, y = 0.0; // the centre of the tip's pixel
        double height = kNoStock;
    };
    static constexpr double kNoStock = -1.0e30;
    std::vector<Tip> tips_;
};
