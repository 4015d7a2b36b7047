/*
 * Paces playback: TicksDue counts whole periods between the pacer's clock and now, and TicksRan
 * advances that clock only by ticks actually run, so unrun ticks stay owed.
 */
#include "sim/TickPacer.h"

#include <algorithm>
#include <cmath>

TickPacer::TickPacer(double periodMs, double maxDebtMs)
    : periodMs_(periodMs > 0.0 ? periodMs : 1.0), maxDebtMs_(std::max(maxDebtMs, 0.0)) {}

int TickPacer::TicksDue(double nowMs, bool playing) {
    if (!started_ || !playing || !std::isfinite(nowMs)) {
        started_ = true;
        clockMs_ = nowMs;
        return 1;
    }
    // A debt larger than the bound is forgiven, not run.
    clockMs_ = std::max(clockMs_, nowMs - maxDebtMs_);
    // With a 5 ms period and the clock 23 ms behind, floor(4.6) gives 4 ticks.
    const double due = std::floor((nowMs - clockMs_) / periodMs_);
    return due < 1.0 ? 1 : static_cast<int>(due);
}

void TickPacer::TicksRan(int ticks) {
    clockMs_ += std::max(ticks, 0) * periodMs_;
}
