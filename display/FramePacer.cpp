#include "display/FramePacer.h"

#include <algorithm>

FramePacer::FramePacer(double refreshPeriodMs) : refreshPeriodMs_(std::max(refreshPeriodMs, 1.0)) {}

bool FramePacer::Due(double nowMs) const {
    return nowMs >= nextAt_;
}

void FramePacer::FrameDrawn(double startMs, double endMs) {
    const double took = std::max(endMs - startMs, 0.0);
    lastMs_ = took;
    totalMs_ += took;
    ++frames_;
    // A light frame: at the screen's pace. A heavy one: the same time again
    // for everything else before the next.
    nextAt_ = took <= refreshPeriodMs_ ? startMs + refreshPeriodMs_ : endMs + took;
}

void FramePacer::Reset() {
    nextAt_ = 0.0;
    lastMs_ = 0.0;
    totalMs_ = 0.0;
    frames_ = 0;
}
