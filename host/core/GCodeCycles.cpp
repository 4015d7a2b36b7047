// Drilling cycles G73, G81, G82 and G83, expanded into the straight moves
// that run them.
#include "host/core/GCodeInterpreter.h"

#include <cmath>

namespace gcode {

namespace {

// Peck and chip-break cycles back off this far above the last depth before the
// next peck: 0.010 inch or 0.254 mm.
constexpr double kPeckClearanceInch = 0.010;

} // namespace

// Emits the moves of one cycle block for motion_ and returns false through Fail or a failed move.
// Every check comes before the first Straight call, so a refused block adds no moves.
bool Interpreter::Cycle(const Block& block, double f) {
    const char* const code = motion_ == kDrill        ? "G81"
                             : motion_ == kDrillDwell ? "G82"
                             : motion_ == kPeck       ? "G83"
                                                      : "G73";
    int u, v, w;
    PlaneAxes(plane_, u, v, w);
    const char axisLetter[3] = {'X', 'Y', 'Z'};
    const char depthLetter = axisLetter[w];
    if (block.Has('A'))
        return Fail(Format("A word in the canned cycle %s", code));
    // R, the depth and Q stay in force for later cycle blocks that omit them; each is multiplied
    // by f.
    if (block.Has('R')) {
        cycleR_ = block.Value('R') * f;
        haveCycleR_ = true;
    } else if (!haveCycleR_) {
        return Fail(Format("canned cycle %s without R (the retract plane)", code));
    }
    if (block.Has(depthLetter)) {
        cycleDepth_ = block.Value(depthLetter) * f;
        haveCycleDepth_ = true;
    } else if (!haveCycleDepth_) {
        return Fail(Format("canned cycle %s without %c (the depth)", code, depthLetter));
    }
    const bool pecks = motion_ == kPeck || motion_ == kChipBreak;
    if (pecks) {
        if (block.Has('Q')) {
            cycleQ_ = block.Value('Q') * f;
            haveCycleQ_ = true;
        }
        // A Q of zero or less would never deepen the peck loop below.
        if (!haveCycleQ_ || cycleQ_ <= 0)
            return Fail(Format("canned cycle %s needs a positive Q (the peck depth)", code));
    }
    int repeats = 1;
    if (block.Has('L')) {
        const double l = block.Value('L');
        if (l < 1 || std::fabs(l - std::nearbyint(l)) > 1e-6)
            return Fail(Format("L%g is not a repeat count (a whole number from 1)", l));
        // The cap of 1e9 keeps the cast inside int range.
        repeats = static_cast<int>(std::min(std::nearbyint(l), 1e9));
    }
    if (!NeedFeed(code))
        return false;

    double oldW = pos_xyz_a_[w];
    double r, bottom, a, b, stepA = 0, stepB = 0;
    if (absolute_) {
        r = cycleR_;
        bottom = cycleDepth_;
        a = block.Has(axisLetter[u]) ? block.Value(axisLetter[u]) * f : pos_xyz_a_[u];
        b = block.Has(axisLetter[v]) ? block.Value(axisLetter[v]) * f : pos_xyz_a_[v];
    } else {
        // Incremental: R from the starting level, the depth from R, and the hole
        // position steps by X and Y on every repeat.
        r = cycleR_ + oldW;
        // Example: starting at level 5, R-3 and a depth word of -5 give r 2 and bottom -3.
        bottom = r + cycleDepth_;
        stepA = block.Has(axisLetter[u]) ? block.Value(axisLetter[u]) * f : 0.0;
        stepB = block.Has(axisLetter[v]) ? block.Value(axisLetter[v]) * f : 0.0;
        a = pos_xyz_a_[u];
        b = pos_xyz_a_[v];
    }
    if (r < bottom)
        return Fail(Format("canned cycle %s: R %.4f lies below the depth %c %.4f", code, r,
                           depthLetter, bottom));
    double p[4];
    auto move = [&](bool rapid, double pa, double pb, double pw) {
        std::copy(pos_xyz_a_, pos_xyz_a_ + 4, p);
        p[u] = pa;
        p[v] = pb;
        p[w] = pw;
        return Straight(rapid, p);
    };
    // When the tool starts below R, it first rises straight to R where it stands, and that level
    // then counts as the start.
    if (oldW < r) {
        if (!move(true, pos_xyz_a_[u], pos_xyz_a_[v], r))
            return false;
        oldW = r;
    }
    // Each hole ends at R when retractToR_ is set, otherwise at the start level; later repeats
    // move over from there.
    const double clear = retractToR_ ? r : oldW;
    const double backOff = job_.metric ? kPeckClearanceInch * kMmPerInch : kPeckClearanceInch;
    for (int i = 0; i < repeats; ++i) {
        a += stepA;
        b += stepB;
        if (!move(true, a, b, oldW))
            return false;
        if (oldW != r && !move(true, a, b, r))
            return false;
        if (pecks) {
            // Example, G83 from level 5 with R 2, depth -3 and Q 1: it feeds to 1, 0, -1 and -2,
            // each followed by a rapid up to 2 and a rapid back to backOff above that depth. A
            // final feed then reaches -3. G73 backs off without rising to R.
            for (double depth = r - cycleQ_; depth > bottom; depth -= cycleQ_) {
                if (!move(false, a, b, depth))
                    return false;
                if (motion_ == kPeck && !move(true, a, b, r))
                    return false;
                if (!move(true, a, b, depth + backOff))
                    return false;
                // When cycleQ_ vanishes in rounding against depth, the loop could not end; the
                // remaining depth is then drilled in the one feed below.
                if (depth - cycleQ_ == depth) // no progress at this magnitude
                    break;
            }
        }
        if (!move(false, a, b, bottom) || !move(true, a, b, clear))
            return false;
        oldW = clear;
    }
    return true;
}

} // namespace gcode
