/*
 * Adapts the rotary stock to the job model's stock link. Setup builds the cylinder, from the given
 * one or from the job with crib radii, and a step from the resolution. Tick follows the view's
 * requested tool, cuts the tick's points and, when asked, copies each position's figures.
 * toolInUse_ of -2 forces a crib lookup on the next tick; -1 means the crib lacks the number and
 * nothing is cut.
 */
#include "sim/RotaryStockLink.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/BlockCell.h"
#include "geometry/3dmath.h"

RotaryStockLink::RotaryStockLink(HostLink& host, SimViewLink& view, int threads)
    : host_(host), view_(view), stock_(threads) {}

bool RotaryStockLink::SetCylinder(const RotaryCylinder& cylinder, std::string& error) {
    // An invalid cylinder leaves the previous cylinder and given_ unchanged.
    if (!RotaryStock::Valid(cylinder.xMin, cylinder.xMax, cylinder.radius, error))
        return false;
    cylinder_ = cylinder;
    given_ = true;
    return true;
}

double RotaryStockLink::GetCellSize() const {
    // 0 until a Setup succeeds, which keeps the job from stepping.
    return stock_.Ready() ? stock_.ColumnWidth() : 0.0;
}

void RotaryStockLink::Setup(const GLBox& /*extents*/) {
    setupError_.clear();
    if (!given_) {
        // Half the diameter scaled from the tool's unit to the job's; 0 for a number missing from
        // the crib.
        auto radiusOf = [](int number) {
            const int index = findToolByNumber(g_toolCrib, number);
            if (index < 0)
                return 0.0;
            return g_toolCrib[static_cast<std::size_t>(index)].diameter / 2.0 *
                   lengthScale(g_toolCrib[static_cast<std::size_t>(index)].metric, g_bMetric);
        };
        if (!JobCylinder(host_, radiusOf, cylinder_, setupError_)) {
            // Clearing makes Ready() false so Tick does nothing; the reason stays in setupError_.
            stock_.Clear();
            return;
        }
    }
    // Columns and rays about as far apart as the flat grid's pixels would be
    // over the unrolled outside.
    const double longest =
        std::max(cylinder_.xMax - cylinder_.xMin, degToRad(360.0) * cylinder_.radius);
    // Example: X span 100 and radius 20 give longest = max(100, 125.66) = 125.66, split into the
    // grid's cell count for this resolution.
    const double step = longest / GridCellsForResolution(resolution_);
    if (!stock_.Setup(cylinder_.xMin, cylinder_.xMax, cylinder_.radius, step, setupError_)) {
        stock_.Clear();
        return;
    }
    toolInUse_ = -2;
}

void RotaryStockLink::SelectTool(int number) {
    const int index = findToolByNumber(g_toolCrib, number);
    if (index < 0) {
        // -1 never equals a requested number, which is 0 or more, so each tick retries the lookup.
        toolInUse_ = -1;
        stock_.SetCutter(RotaryCutter());
        return;
    }
    tool_ = g_toolCrib[static_cast<std::size_t>(index)];
    toJobUnits(tool_, g_bMetric);
    stock_.SetCutter(RotaryCutter::FromTool(tool_));
    toolInUse_ = number;
}

void RotaryStockLink::DropTool() {
    // The next tick looks the number asked for up in the crib again.
    toolInUse_ = -2;
    tool_ = CToolClass();
    stock_.SetCutter(RotaryCutter());
}

CheckTool RotaryStockLink::ToolInUse() const {
    return toolInUse_ < 0 ? CheckTool() : CheckToolOf(tool_, toolInUse_);
}

void RotaryStockLink::Tick(std::vector<GLPoint>& points) {
    cuts_.clear();
    // Swapping wanted_ out makes a request hold for one tick only, even when the stock is not
    // ready.
    std::vector<char> asked;
    asked.swap(wanted_);
    if (!stock_.Ready())
        return;
    int requested = view_.GetRequestedTool();
    if (requested < 0) {
        view_.SetRequestedTool(0);
        requested = 0;
    }
    if (toolInUse_ != requested)
        SelectTool(requested);
    if (points.empty())
        return;
    if (toolInUse_ < 0) {
        // Not cut: the points stay for the job model to see, and the next
        // cut does not turn from here.
        stock_.ForgetLastPosition();
        return;
    }
    // Any nonzero flag on any position turns on measuring for the whole tick.
    const bool figures = std::any_of(asked.begin(), asked.end(), [](char w) { return w != 0; });
    const auto t0 = std::chrono::steady_clock::now();
    stock_.Cut(points.data(), points.size(), figures ? &rotaryCuts_ : nullptr);
    cutSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (figures) {
        // One PositionCut per point, in point order, from the rotaryCuts_ that Cut was given.
        cuts_.resize(points.size());
        for (std::size_t k = 0; k < points.size(); ++k) {
            const RotaryCut& c = rotaryCuts_[k];
            PositionCut& p = cuts_[k];
            p.removedVolume = c.removedVolume;
            p.deepestLowering = c.deepestCut;
            p.highestMaterial = c.highestMaterial;
            p.surfaceUnderTip = c.surfaceUnderTip;
        }
    }
    // Cut points are consumed; the uncut branch above returns with its points kept.
    points.clear();
}
