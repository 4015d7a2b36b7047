#include "display/FramePacer.h"

#include <algorithm>

FramePacer::FramePacer(double refreshPeriodMs) : refreshPeriodMs_(std::max(refreshPeriodMs, 1.0)) {}

bool FramePacer::Due(double nowMs, bool sharing) const {
    return nowMs >= (sharing ? nextAt_ : screenAt_);
}

void FramePacer::FrameDrawn(double startMs, double endMs) {
    const double took = std::max(endMs - startMs, 0.0);
    lastMs_ = took;
    totalMs_ += took;
    ++frames_;
    // A light frame: at the screen's pace. A heavy one: the same time again
    // for everything else before the next.
    screenAt_ = startMs + refreshPeriodMs_;
    nextAt_ = took <= refreshPeriodMs_ ? screenAt_ : endMs + took;
}

void FramePacer::Reset() {
    nextAt_ = 0.0;
    screenAt_ = 0.0;
    lastMs_ = 0.0;
    totalMs_ = 0.0;
    frames_ = 0;
}
