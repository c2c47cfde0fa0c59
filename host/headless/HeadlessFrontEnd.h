#pragma once
// The headless runner's front end: the virtual clock, on which nothing waits, with every frame
// and all the sound handed to the run's outputs (none: the sound is dropped) and the progress
// line told of each frame. An output that fails stops the run with StopFailedExitCode.
#include <cstdint>

#include "host/core/FrontEnd.h"
#include "host/headless/HeadlessOutputs.h"
#include "host/headless/RecordingProgress.h"

class HeadlessFrontEnd : public FrontEnd {
public:
    static constexpr int StopFailedExitCode = 1;

    HeadlessFrontEnd(HeadlessOutputs* outputs, ProgressReporter* progress) : outputs_(outputs), progress_(progress) {}

    void Attach(Machine& machine, ResidentPlayer*) override { machine_ = &machine; }
    void Present(const DisplayFrame& frame) override;
    void PaceTo(ClockTime) override {}
    void SinkAudio(AudioRing& ring) override;
    void TickHeard(const HeardTick& tick) override;

private:
    void Stop();

    HeadlessOutputs* outputs_;
    ProgressReporter* progress_;
    Machine* machine_ = nullptr;
    uint64_t frames_ = 0;
};
