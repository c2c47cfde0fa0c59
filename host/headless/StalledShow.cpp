/*
 * Ends a run whose show waits on a state byte that nothing will change any more. The constructor
 * finds the time of the last scheduled key; Check stays quiet until StallTime after it, then asks
 * the player and requests the stop. Awaited only words the present wait and stops nothing.
 */
#include "host/headless/StalledShow.h"

#include <algorithm>
#include <cstdio>

#include "demovt/ResidentPlayer.h"
#include "machine/Machine.h"
#include "machine/VgaCard.h"

StalledShow::StalledShow(const Options& options) {
    // Frames and seconds become times on one clock, so the later of both lists counts.
    for (uint64_t frame : options.keyAtFrames) lastKey_ = std::max(lastKey_, ClockTime(frame) * FrameDuration);
    for (double seconds : options.keyAtSeconds) lastKey_ = std::max(lastKey_, FromSeconds(seconds));
}

bool StalledShow::Check(Machine& machine, const ResidentPlayer* player) {
    // Once stopped, later calls answer true without a second stop request.
    if (Stopped()) return true;
    // A key ends a wait: after the last one the show has a while to show that it waits on.
    if (player == nullptr || (lastKey_ >= 0 && machine.Now() <= lastKey_ + ResidentPlayer::StallTime)) return false;
    const std::optional<StalledWait> stall = player->Stall(machine.Now());
    if (!stall) return false;
    char line[200];
    std::snprintf(line, sizeof line,
                  "the show waits on state byte %d (it holds %u), which no cue entry changes any more: stopped at "
                  "%.2f s (a key with --key-at ends such a wait)",
                  stall->byte, unsigned(stall->value), double(machine.Now()) / double(ClockUnitsPerSecond));
    message_ = line;
    machine.RequestStop(ExitCode);
    return true;
}

std::string StalledShow::Awaited(const Machine& machine, const ResidentPlayer* player) {
    // No player means no wait, and the empty text leaves the progress line without a note.
    const std::optional<StalledWait> awaited = player ? player->Awaited(machine.Now()) : std::nullopt;
    if (!awaited) return {};
    return "waits on state byte " + std::to_string(awaited->byte) + " (it holds " + std::to_string(awaited->value) + ")";
}
