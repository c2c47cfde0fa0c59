#include "web/PagePacer.h"

#include "machine/VgaCard.h"
#include "web/PageImports.h"

double PagePacer::DueMs(ClockTime t) const { return anchorMs_ + ToSeconds(t - anchorMachine_) * 1000.0; }

void PagePacer::Anchor(ClockTime now, double clockMs) {
    anchorMachine_ = now;
    anchorMs_ = clockMs;
}

void PagePacer::CatchUp() {
    if (PageClockMs() - lastYieldMs_ < YieldEveryMs) return;
    PageSleep(0);
    lastYieldMs_ = PageClockMs();
}

void PagePacer::WaitUntil(ClockTime now) {
    if (now < realTimeFrom_ && !anchored_) return CatchUp();
    if (!anchored_) {
        anchored_ = true;
        // The machine asks only where the program waits (MachineConfig::pacedOnlyWhenIdle), so it
        // may come here past the start of real time (the show's first wait for the player's ticks
        // polls nothing): the start is due a render lead after the page's clock now, and the
        // machine sleeps what it ran ahead, its sound from the start still in time.
        Anchor(realTimeFrom_, PageClockMs() + startLeadMs_);
        if (onRealTime_) onRealTime_();
    }
    // The machine sleeps until the display hands over its next frame (at the start of the
    // retrace, once its last row is scanned), not until each event before it: what comes due
    // between two hand-overs (line 0, the retrace's end, the player's ticks) runs at the one that
    // follows, at most a frame late, seen and heard as the machine's time says. One timer
    // wake-up a frame; each frame is shown as soon as it is whole.
    const ClockTime handOver = RetraceFirstLine * LineDuration;
    const ClockTime wakeAt = (now - handOver + FrameDuration - 1) / FrameDuration * FrameDuration + handOver;
    for (;;) {
        const double clockMs = PageClockMs();
        if (clockMs - DueMs(now) > LargestLagMs) {
            Anchor(now, clockMs);
            ++resynchronisations_;
            return;
        }
        const double due = DueMs(wakeAt);
        if (due - clockMs < MinimumSleepMs) return;
        PageSleep(due - clockMs);  // shorter when a key comes: the loop then sleeps the rest
    }
}
