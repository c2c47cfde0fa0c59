#include "host/headless/HeadlessFrontEnd.h"

#include "demovt/ResidentPlayer.h"
#include "machine/Machine.h"

void HeadlessFrontEnd::Attach(Machine& machine, ResidentPlayer* player) {
    machine_ = &machine;
    player_ = player;
    if (stalled_) stalled_->Attach(machine, player);
}

void HeadlessFrontEnd::Present(const DisplayFrame& frame) {
    if (stalled_ && stalled_->Check(*machine_)) return;
    if (outputs_ && !outputs_->Frame(frame)) Stop();
    if (progress_) {
        progress_->SetNote(stalled_ ? stalled_->LongWaitNote(*machine_) : std::string());
        progress_->Frame(++frames_);
    }
}

// Nothing to write yet, but a show that can no longer go on is stopped here too, checked once
// a frame as Present does.
void HeadlessFrontEnd::CatchingUp(ClockTime now, ClockTime) {
    if (!stalled_ || now < nextStallCheck_) return;
    nextStallCheck_ = now + FrameDuration;
    stalled_->Check(*machine_);
}

bool HeadlessFrontEnd::TakesSound() const { return outputs_ && outputs_->TakesSound(); }

void HeadlessFrontEnd::Sound(std::span<const StereoFrame> samples, ClockTime heardAt) {
    if (outputs_ && !outputs_->Sound(samples, heardAt)) Stop();
}

void HeadlessFrontEnd::Stop() { machine_->RequestStop(StopFailedExitCode); }  // no use running on
