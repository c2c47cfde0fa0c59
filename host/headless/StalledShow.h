#pragma once
// Headless, a show that waits for the music can wait for ever: its cue sheet may never set the
// byte it waits on. The machine then jumps from event to event and the run spins at full speed
// with no end. StalledShow notices it (the player's Stall: only bytes no cue entry can change
// any more have been read, for a while, and no key of --key-at or --key-at-frame is still to
// come) and stops the run with a line that says what the show waits on. In the window nothing
// stops: a viewer can press a key, as on DOS.
//
//     StalledShow stalled(options);
//     observer: if (stalled.Check(machine, player)) return;   // at each displayed frame
//     after the run: if (stalled.Stopped()) { print stalled.Message(); exit StalledShow::ExitCode; }
#include <string>

#include "host/core/Options.h"
#include "machine/Clock.h"

class Machine;
class ResidentPlayer;

class StalledShow {
public:
    static constexpr int ExitCode = 1;

    explicit StalledShow(const Options& options);
    // True when the run has been asked to stop here (and from then on).
    bool Check(Machine& machine, const ResidentPlayer* player);
    bool Stopped() const { return !message_.empty(); }
    // "the show waits on state byte 5 (it holds 0), which no cue entry changes any more: stopped
    // at 12.34 s (a key with --key-at ends such a wait)"
    const std::string& Message() const { return message_; }
    // For the progress line: "waits on state byte 5 (it holds 0)" while the show waits on one,
    // else empty.
    static std::string Awaited(const Machine& machine, const ResidentPlayer* player);

private:
    ClockTime lastKey_ = -1;  // the time of the last scheduled key press
    std::string message_;
};
