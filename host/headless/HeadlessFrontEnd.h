#pragma once
// The headless runner's front end: the virtual clock, on which nothing waits, with every frame
// and all the sound handed to the run's outputs (with no output that takes sound, nothing is
// mixed) and the progress line told of each frame. An output that fails stops the run with StopFailedExitCode.
#include <cstdint>

#include "host/core/FrontEnd.h"
#include "host/headless/HeadlessOutputs.h"
#include "host/headless/RecordingProgress.h"
#include "host/headless/StalledShow.h"

class HeadlessFrontEnd : public FrontEnd {
public:
    static constexpr int StopFailedExitCode = 1;

    // `stalled`, when given, stops a run whose show can no longer go on.
    HeadlessFrontEnd(HeadlessOutputs* outputs, ProgressReporter* progress, StalledShow* stalled = nullptr)
        : outputs_(outputs), progress_(progress), stalled_(stalled) {}

    void Attach(Machine& machine, ResidentPlayer* player) override;
    void Present(const DisplayFrame& frame) override;
    void PaceTo(ClockTime) override {}
    bool TakesSound() const override;
    void Sound(std::span<const StereoFrame> samples, ClockTime heardAt) override;
    void CatchingUp(ClockTime now, ClockTime start) override;

private:
    void Stop();

    HeadlessOutputs* outputs_;
    ProgressReporter* progress_;
    StalledShow* stalled_;
    Machine* machine_ = nullptr;
    ResidentPlayer* player_ = nullptr;
    uint64_t frames_ = 0;
    ClockTime nextStallCheck_ = 0;
};
