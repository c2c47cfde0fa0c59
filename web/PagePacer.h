#pragma once
// Keeps the machine in step with the page's clock, pausing it through PageSleep (the one pause
// point: the page's thread never blocks). Machine time t is due at anchor + (t - anchorMachine)
// on the page's clock, which is the audio context's own clock while sound plays: the machine
// follows the sound device at its rate, as the window's pacer does, with nothing to correct.
// It sleeps until the display hands over its next frame, once a frame: what comes due between
// two hand-overs runs at the next one (each at its own machine time, so the show does not change).
//
// Before `realTimeFrom` (the whole test mode) and while the session catches up to a start at
// #t=SECONDS (CatchUp) the machine runs on its virtual clock as fast as it can, pausing only to
// let the page draw its progress line.
//
// Usage (the page's front end):
//     PagePacer pacer;  pacer.SetRealTimeFrom(FromSeconds(60));
//     void PaceTo(ClockTime now) { pacer.WaitUntil(now); }       // the session's calls
//     void CatchingUp(ClockTime, ClockTime) { pacer.CatchUp(); }
#include <functional>

#include "machine/Clock.h"

class PagePacer {
public:
    // Shorter waits are not slept: a wake-up costs more than it buys (as in the window).
    static constexpr double MinimumSleepMs = 2;
    // Falling further behind than this (a hidden tab, a stalled page) is forgiven, not raced.
    static constexpr double LargestLagMs = 150;
    // While catching up, the page gets its thread back this often.
    static constexpr double YieldEveryMs = 40;

    void SetRealTimeFrom(ClockTime start) { realTimeFrom_ = start; }
    // Real time begins this much later on the page's clock than the machine reaches it: the
    // sound rendered ahead of it (the player's render lead) is then handed over ahead of its
    // time too, instead of as it is due.
    void SetStartLeadMs(double ms) { startLeadMs_ = ms; }
    ClockTime RealTimeFrom() const { return realTimeFrom_; }
    bool InRealTime() const { return anchored_; }
    // Called once, when the first real-time wait comes (the catching up is over).
    void OnRealTime(std::function<void()> handler) { onRealTime_ = std::move(handler); }

    void WaitUntil(ClockTime now);
    // Runs on without waiting, giving the page its thread back now and then (the session's
    // catching up to a start).
    void CatchUp();

    // Where machine time `t` falls on the page's clock (in real time only).
    double DueMs(ClockTime t) const;
    int Resynchronisations() const { return resynchronisations_; }

private:
    void Anchor(ClockTime now, double clockMs);

    ClockTime realTimeFrom_ = 0;
    double startLeadMs_ = 0;
    bool anchored_ = false;
    ClockTime anchorMachine_ = 0;
    double anchorMs_ = 0;
    double lastYieldMs_ = 0;
    int resynchronisations_ = 0;
    std::function<void()> onRealTime_;
};
