#include "host/core/Session.h"

#include <cstdio>

#include "demovt/ResidentPlayer.h"
#include "machine/Dos.h"
#include "machine/Keyboard.h"

void ReportFileFailure(Machine& machine, int exitCode) {
    const Dos::FileFailure& failure = machine.dos().LastFileFailure();
    if (exitCode != 0 && !failure.name.empty()) std::fprintf(stderr, "demo: %s: %s\n", failure.name.c_str(), failure.why.c_str());
}

MachineConfig SessionConfig(const Options& options) {
    MachineConfig config;
    if (!options.dataDir.empty()) config.currentDirectory = options.dataDir;
    if (options.heapBytes) config.heapBytes = *options.heapBytes;
    return config;
}

// The machine's pacer, handed on to the front end.
class Session::Pacing : public Pacer {
public:
    explicit Pacing(FrontEnd& frontEnd) : frontEnd_(frontEnd) {}
    void WaitUntil(ClockTime now) override { frontEnd_.PaceTo(now); }

private:
    FrontEnd& frontEnd_;
};

Session::Session(const Options& options) : Session(options, SessionConfig(options)) {}

Session::Session(const Options& options, const MachineConfig& config)
    : options_(options), machine_(std::make_unique<Machine>(config)) {}

Session::~Session() { player_.reset(); }

bool Session::Boot(std::string& error) {
    player_ = LoadResidentPlayer(*machine_, options_, error);
    return player_ != nullptr;
}

void Session::PressScheduledKeys() {
    for (uint64_t frame : options_.keyAtFrames)
        machine_->keyboard().PressAt(ClockTime(frame) * FrameDuration, ScheduledKeyScanCode, ScheduledKeyAscii);
    for (double seconds : options_.keyAtSeconds)
        machine_->keyboard().PressAt(FromSeconds(seconds), ScheduledKeyScanCode, ScheduledKeyAscii);
}

// A frame past --max-frames stops the run and is left out.
bool Session::FrameAllowed(uint64_t frameNumber) {
    if (!options_.maxFrames || frameNumber < *options_.maxFrames) return true;
    machine_->RequestStop(0);
    cut_ = true;
    return false;
}

// The run stops as soon as the last frame --max-frames allows has been taken.
bool Session::LastAllowedFrame(uint64_t frameNumber) {
    if (!options_.maxFrames || frameNumber + 1 < *options_.maxFrames) return false;
    machine_->RequestStop(0);
    cut_ = true;
    return true;
}

int Session::Run(FrontEnd& frontEnd, const std::function<void()>& program) {
    Pacing pacing(frontEnd);
    machine_->SetPacer(&pacing);
    if (ResidentPlayer* resident = player()) {
        resident->SetAudioSink([&frontEnd](AudioRing& ring) { frontEnd.SinkAudio(ring); });
        resident->SetTickListener([&frontEnd](const HeardTick& tick) { frontEnd.TickHeard(tick); });
    }
    machine_->vga().AddDisplayObserver([this, &frontEnd](const DisplayFrame& frame) {
        if (!FrameAllowed(frame.number)) return;
        frontEnd.Present(frame);
        ++framesShown_;
        LastAllowedFrame(frame.number);
    });
    PressScheduledKeys();
    frontEnd.Attach(*machine_, player());
    const int exitCode = machine_->RunProgram(program);
    machine_->SetPacer(nullptr);
    return exitCode;
}

int Session::Run(const std::function<void()>& program) { return machine_->RunProgram(program); }

void Session::Finish() {
    if (player_) player_->Finish();
}
