#pragma once
// One run of the show, for every front end: the machine booted from the options (the show's
// folder as the current directory, the heap size), the resident player loaded unless
// --no-player, the keys of --key-at and --key-at-frame pressed at their times, the frames
// counted and the run cut after --max-frames (from --start's first frame on), the run caught up silently to --start, and the
// program run with a front end to its exit code.
//
//     Session session(options);                  // options.dataDir already set
//     if (!session.Boot(error)) ...;             // the player could not be loaded: do not run
//     int exitCode = session.Run(frontEnd, ShowProgram);
//     session.Finish();                          // the player unloaded when the show asked
#include <functional>
#include <memory>
#include <string>

#include "host/core/FrontEnd.h"
#include "host/core/Options.h"
#include "host/core/ResidentPlayerLoader.h"
#include "machine/Machine.h"

// The key that --key-at and --key-at-frame press: the space bar.
constexpr uint8_t ScheduledKeyScanCode = 0x39;
constexpr uint8_t ScheduledKeyAscii = ' ';

// The machine's configuration for a run: current directory --dir, heap --heap, console to
// standard output, the inputs kept as read (machine/ShowInputs.h) so that each is read once.
MachineConfig SessionConfig(const Options& options);

// After a run that ended with an error code: one line on stderr naming the file that DOS last
// could not open or read and why ("demo: 005.bmp: is a folder"), when the run's last file
// operation was one. The show's own report stays as it is; this line follows it.
void ReportFileFailure(Machine& machine, int exitCode);

// Where --start puts the run's beginning: the start of the frame on screen at that moment, so
// that a front end begins with a whole frame and the sound from that frame's time.
ClockTime StartTime(const Options& options);
// The line that says how far the catching up has come: "catching up to 60.0 s: 31.2 s (52%)".
std::string CatchUpLine(ClockTime now, ClockTime start);

class Session {
public:
    explicit Session(const Options& options);
    Session(const Options& options, const MachineConfig& config);  // a machine set up otherwise
    ~Session();  // the player goes before the machine

    Machine& machine() { return *machine_; }
    ResidentPlayer* player() { return player_ ? player_->player() : nullptr; }

    // Loads the resident player (with --no-player: nothing). False, with a one-line error.
    bool Boot(std::string& error);
    // Runs the program with `frontEnd` attached: its exit code (0 when cut by --max-frames).
    int Run(FrontEnd& frontEnd, const std::function<void()>& program);
    // Runs the program with no front end: whoever calls hooks into machine() and player().
    int Run(const std::function<void()>& program);
    void Finish();

    uint64_t FramesShown() const { return framesShown_; }
    bool Cut() const { return cut_; }  // the run was stopped by --max-frames
    // The show ended by itself before --start's time: nothing was shown. The front end says so
    // with ReportEndedBeforeStart: the line EndedBeforeStartLine() ("demo: the show ended at
    // 122.0 s, before --start 300") on stderr, and EndedBeforeStartExitCode in place of the
    // show's 0 (a code that already tells of a failure stays).
    bool EndedBeforeStart() const;
    std::string EndedBeforeStartLine() const;
    int ReportEndedBeforeStart(int exitCode) const;
    static constexpr int EndedBeforeStartExitCode = 1;


private:
    class Pacing;
    void SoundFrom(FrontEnd& frontEnd, std::span<const StereoFrame> samples, ClockTime heardAt);
    void PressScheduledKeys();
    bool FrameAllowed(uint64_t shown);
    bool LastAllowedFrame(uint64_t shown);

    Options options_;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<LoadedPlayer> player_;
    uint64_t framesShown_ = 0;
    bool cut_ = false;
    ClockTime start_ = 0;
    ClockTime endedAt_ = 0;
    bool caughtUp_ = true;
    bool stopped_ = false;  // a front end asked for the run to stop
};
