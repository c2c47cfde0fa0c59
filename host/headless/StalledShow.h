#pragma once
// Headless, a show that waits for the music can wait for ever: its cue sheet may never set the
// byte it waits on, or set it only to values the show does not wait for. The machine then
// jumps from event to event and the run spins at full speed with no end. StalledShow notices
// it (demovt/MusicWaitWatch.h: only bytes no cue entry can change any more have been read for
// a while, or a whole pass of the module has brought no byte a value it had not held before,
// with the show reading all along) once no key of --key-at or --key-at-frame is still to come,
// and stops the run with a line that says what the show waits on. In the window nothing stops:
// a viewer can press a key, as on DOS.
//
//     StalledShow stalled(options);
//     front end's Attach: stalled.Attach(machine, player);
//     observer: if (stalled.Check(machine)) return;   // at each displayed frame
//     after the run: if (stalled.Stopped()) { print stalled.Message(); exit StalledShow::ExitCode; }
#include <memory>
#include <string>

#include "host/core/Options.h"
#include "machine/Clock.h"

class Machine;
class MusicWaitWatch;
class ResidentPlayer;

class StalledShow {
public:
    static constexpr int ExitCode = 1;
    // How long a wait lasts before the progress line tells of it: longer than the show's own
    // waits for the music's next cue (the bundled show waits at most 5.8 s on one value).
    static constexpr ClockTime LongWait = 10 * ClockUnitsPerSecond;

    explicit StalledShow(const Options& options);
    ~StalledShow();
    // Before the program starts; `player` null: nothing to follow.
    void Attach(Machine& machine, ResidentPlayer* player);
    // True when the run has been asked to stop here (and from then on).
    bool Check(Machine& machine);
    bool Stopped() const { return !message_.empty(); }
    // "the show waits on state byte 5 (it holds 0), which no cue entry changes any more: stopped
    // at 12.34 s (a key with --key-at ends such a wait)", or "the show waits on state byte 2,
    // which has held only 0, 3 and 4, and a whole pass of the music (116.21 s to 232.42 s)
    // brought no byte a new value: stopped at 232.45 s (...)"
    const std::string& Message() const { return message_; }
    // For the progress line, once the show has waited LongWait on one byte: "has waited 12 s for
    // a cue from the music (state byte 5 holds 0)"; else empty.
    std::string LongWaitNote(const Machine& machine) const;

private:
    ClockTime lastKey_ = -1;  // the time of the last scheduled key press
    std::unique_ptr<MusicWaitWatch> watch_;
    std::string message_;
};
