// How many playback ticks a timer event runs. Playback is paced in ticks of
// a fixed period (the speed slider sets the steps of one tick), but a timer
// event comes late whenever the event loop was busy: a frame of the stock,
// another window's drawing, the tick's own work. The ticks an event missed
// run when it comes, so the tool keeps the pace the speed asks for, within a
// budget of work per event (the window keeps its turn) and a bounded debt (a
// machine that cannot keep the pace plays slower instead of never catching
// up). Times are milliseconds on one steady clock, given by the caller.
#pragma once

class TickPacer {
public:
    TickPacer(double periodMs, double maxDebtMs);

    // Ticks due at nowMs, at least one. A paused or preparing playback owes
    // nothing: its clock is set to now.
    int TicksDue(double nowMs, bool playing);
    // The event ran this many of the due ticks.
    void TicksRan(int ticks);

    double PeriodMs() const { return periodMs_; }

private:
    double periodMs_;
    double maxDebtMs_;
    double clockMs_ = 0.0;
    bool started_ = false;
};
