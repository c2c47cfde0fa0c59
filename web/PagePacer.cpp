#include "web/PagePacer.h"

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
        Anchor(now, PageClockMs());
        if (onRealTime_) onRealTime_();
    }
    for (;;) {
        const double clockMs = PageClockMs();
        const double due = DueMs(now);
        if (clockMs - due > LargestLagMs) {
            Anchor(now, clockMs);
            ++resynchronisations_;
            return;
        }
        if (due - clockMs < MinimumSleepMs) return;
        PageSleep(due - clockMs);  // shorter when a key comes: the loop then sleeps the rest
    }
}
