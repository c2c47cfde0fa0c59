#include "host/core/Session.h"

#include <algorithm>
#include <cstdio>

#include "demovt/ResidentPlayer.h"
#include "machine/Dos.h"
#include "machine/Keyboard.h"
#include "machine/ShowInputs.h"

void ReportFileFailure(Machine& machine, int exitCode) {
    const Dos::FileFailure& failure = machine.dos().LastFileFailure();
    if (exitCode != 0 && !failure.name.empty()) std::fprintf(stderr, "demo: %s: %s\n", failure.name.c_str(), failure.why.c_str());
}

MachineConfig SessionConfig(const Options& options) {
    MachineConfig config;
    if (!options.dataDir.empty()) config.currentDirectory = options.dataDir;
    if (options.heapBytes) config.heapBytes = *options.heapBytes;
    // Every input read once: a picture the show opens again reads what was read the first time.
    config.inputs = std::make_shared<ShowInputs>(true);
    return config;
}

ClockTime StartTime(const Options& options) {
    // Integer division drops the partial frame: with frames of 10 units, 37 becomes 30. A start
    // inside the first frame becomes 0, which leaves nothing to catch up.
    return FromSeconds(options.startSeconds) / FrameDuration * FrameDuration;
}

std::string CatchUpLine(ClockTime now, ClockTime start) {
    char line[96];
    // The percentage is cut, not rounded: 59.9 of 60.0 gives 99. A start of 0 must not reach the
    // division.
    std::snprintf(line, sizeof line, "catching up to %.1f s: %.1f s (%d%%)", ToSeconds(start), ToSeconds(now),
                  start > 0 ? int(100 * double(now) / double(start)) : 100);
    return line;
}

// The machine's pacer, handed on to the front end: running free while it catches up, and held
// to the front end's clock once the start frame has been presented.
class Session::Pacing : public Pacer {
public:
    Pacing(Session& session, FrontEnd& frontEnd) : session_(session), frontEnd_(frontEnd) {}
    void WaitUntil(ClockTime now) override {
        if (session_.caughtUp_)
            frontEnd_.PaceTo(now);
        else
            frontEnd_.CatchingUp(now, session_.start_);
        if (session_.machine_->StopRequested()) session_.stopped_ = true;
    }

private:
    Session& session_;
    FrontEnd& frontEnd_;
};

namespace {
// How many of the samples of a tick heard at `heardAt` come before `start`.
size_t SamplesBefore(ClockTime heardAt, ClockTime start) {
    // Rounds up, so a sample beginning even slightly before `start` counts: with 10 units a sample
    // and a gap of 25, (25 + 9) / 10 is 3. The comparison keeps a negative gap out of size_t.
    return heardAt >= start ? 0 : size_t((start - heardAt + ClockUnitsPerSample - 1) / ClockUnitsPerSample);
}
}  // namespace

// The sound of a run from the start: what is heard before it dropped, a tick across it cut at its
// first sample heard from then on.
void Session::SoundFrom(FrontEnd& frontEnd, std::span<const StereoFrame> samples, ClockTime heardAt) {
    const size_t before = std::min(SamplesBefore(heardAt, start_), samples.size());
    if (before == samples.size()) return;
    frontEnd.Sound(samples.subspan(before), heardAt + ClockTime(before) * ClockUnitsPerSample);
}

Session::Session(const Options& options) : Session(options, SessionConfig(options)) {}

Session::Session(const Options& options, const MachineConfig& config)
    : options_(options), machine_(std::make_unique<Machine>(config)) {}

Session::~Session() { player_.reset(); }

bool Session::Boot(std::string& error) {
    player_ = LoadResidentPlayer(*machine_, options_, error);
    // With --no-player the loader still returns an object, one without a player, so null means
    // failure.
    return player_ != nullptr;
}

void Session::PressScheduledKeys() {
    for (uint64_t frame : options_.keyAtFrames)
        machine_->keyboard().PressAt(ClockTime(frame) * FrameDuration, ScheduledKeyScanCode, ScheduledKeyAscii);
    for (double seconds : options_.keyAtSeconds)
        machine_->keyboard().PressAt(FromSeconds(seconds), ScheduledKeyScanCode, ScheduledKeyAscii);
}

// A frame past --max-frames (counted from --start's first frame) stops the run and is left out.
bool Session::FrameAllowed(uint64_t shown) {
    if (!options_.maxFrames || shown < *options_.maxFrames) return true;
    machine_->RequestStop(0);
    cut_ = true;
    return false;
}

// The run stops as soon as the last frame --max-frames allows has been taken.
bool Session::LastAllowedFrame(uint64_t shown) {
    if (!options_.maxFrames || shown < *options_.maxFrames) return false;
    machine_->RequestStop(0);
    cut_ = true;
    return true;
}

int Session::Run(FrontEnd& frontEnd, const std::function<void()>& program) {
    start_ = StartTime(options_);
    caughtUp_ = start_ == 0;
    Pacing pacing(*this, frontEnd);
    machine_->SetPacer(&pacing);
    ResidentPlayer* resident = player();
    machine_->vga().AddDisplayObserver([this, &frontEnd](const DisplayFrame& frame) {
        if (frame.time < start_) return;  // caught up silently
        if (!FrameAllowed(framesShown_)) return;
        caughtUp_ = true;  // the front end begins with the start frame, then paces
        frontEnd.Present(frame);
        ++framesShown_;
        LastAllowedFrame(framesShown_);
    });
    PressScheduledKeys();
    frontEnd.Attach(*machine_, resident);
    if (resident && frontEnd.TakesSound()) {
        resident->SetSoundSink([this, &frontEnd](std::span<const StereoFrame> samples, ClockTime heardAt) {
            SoundFrom(frontEnd, samples, heardAt);
        });
    }
    const int exitCode = machine_->RunProgram(program);
    machine_->SetPacer(nullptr);
    if (resident) resident->SetSoundSink({});
    endedAt_ = machine_->Now();
    return exitCode;
}

bool Session::EndedBeforeStart() const { return !caughtUp_ && !stopped_ && !cut_; }

std::string Session::EndedBeforeStartLine() const {
    char line[96];
    std::snprintf(line, sizeof line, "the show ended at %.1f s, before --start %g", ToSeconds(endedAt_), options_.startSeconds);
    return line;
}

int Session::ReportEndedBeforeStart(int exitCode) const {
    if (!EndedBeforeStart()) return exitCode;
    std::fprintf(stderr, "demo: %s\n", EndedBeforeStartLine().c_str());
    return exitCode == 0 ? EndedBeforeStartExitCode : exitCode;
}

// Sets up no pacer, observer or scheduled keys, so --start and --max-frames do not act here.
int Session::Run(const std::function<void()>& program) { return machine_->RunProgram(program); }

void Session::Finish() {
    if (player_) player_->Finish();
}
