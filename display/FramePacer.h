// When the stock display may paint its next frame during playback. A frame
// of the stock is heavy on a software renderer (millions of triangles at the
// finer resolutions), and while it is drawn nothing else of the window is:
// the pacer keeps the 3D view from taking more than about half of the time,
// and from painting more often than the screen can show. Times are
// milliseconds on one steady clock, given by the caller.
#pragma once

class FramePacer {
public:
    // The screen's refresh period: no frame starts sooner after the last.
    explicit FramePacer(double refreshPeriodMs = 1000.0 / 60.0);

    // A frame may start at nowMs: the refresh period has passed since the
    // last one started, and, while sharing (playback is running), after a
    // frame longer than that period, as long again as the frame took has
    // passed since it ended (the rest of the window and the playback get
    // that time). Without sharing nothing else wants the processor: a frame
    // owed is never held back by a rest.
    bool Due(double nowMs, bool sharing = true) const;
    // When the next frame may start.
    double NextFrameAt() const { return nextAt_; }
    // A frame was drawn from startMs to endMs.
    void FrameDrawn(double startMs, double endMs);

    double LastFrameMs() const { return lastMs_; }
    // Mean frame time since the last Reset.
    double MeanFrameMs() const { return frames_ > 0 ? totalMs_ / frames_ : 0.0; }
    long Frames() const { return frames_; }
    // Forgets the frames so far (a new resolution makes another frame time).
    void Reset();

private:
    double refreshPeriodMs_;
    double nextAt_ = 0.0;
    double screenAt_ = 0.0;
    double lastMs_ = 0.0;
    double totalMs_ = 0.0;
    long frames_ = 0;
};
