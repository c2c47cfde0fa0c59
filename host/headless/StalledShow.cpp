/*
 * Turns what the wait watch finds at a frame into one message that ends the run. The constructor
 * works out when the last scheduled key falls, Attach makes the watch for a player, and Check asks
 * it nothing until StallTime after that key. The message doubles as the stopped flag: once it is
 * set, Check answers true without asking the watch or requesting a stop again.
 */
#include "host/headless/StalledShow.h"

#include <algorithm>
#include <cstdio>

#include "demovt/MusicWaitWatch.h"
#include "machine/Machine.h"
#include "machine/VgaCard.h"

namespace {
constexpr const char* KeyHint = " (a key with --key-at ends such a wait)";

// "0, 3 and 4"
std::string ValuesText(const std::bitset<256>& values) {
    std::string text;
    const size_t count = values.count();
    size_t said = 0;
    for (int value = 0; value < 256; ++value) {
        if (!values.test(size_t(value))) continue;
        // For 0, 3 and 4 `count` is 3: the 3 is added with `said` at 1 and gets a comma, the 4
        // with `said` at 2 and gets the "and".
        if (said > 0) text += said + 1 == count ? " and " : ", ";
        text += std::to_string(value);
        ++said;
    }
    return text;
}

std::string Seconds(ClockTime time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", ToSeconds(time));
    return text;
}
}  // namespace

StalledShow::StalledShow(const Options& options) {
    // Both kinds of key feed one maximum, so their order does not matter; with neither given
    // `lastKey_` stays negative and Check has no key to wait for.
    for (uint64_t frame : options.keyAtFrames) lastKey_ = std::max(lastKey_, ClockTime(frame) * FrameDuration);
    for (double seconds : options.keyAtSeconds) lastKey_ = std::max(lastKey_, FromSeconds(seconds));
}

// Defined here because deleting the watch needs the complete MusicWaitWatch, which the header only
// declares.
StalledShow::~StalledShow() = default;

void StalledShow::Attach(Machine& machine, ResidentPlayer* player) {
    watch_.reset();
    if (player) watch_ = std::make_unique<MusicWaitWatch>(machine, *player);
}

bool StalledShow::Check(Machine& machine) {
    if (Stopped()) return true;
    // A key ends a wait: after the last one the show has a while to show that it waits on.
    if (!watch_ || (lastKey_ >= 0 && machine.Now() <= lastKey_ + MusicWaitWatch::StallTime)) return false;
    if (const std::optional<StalledWait> stall = watch_->Stall(machine.Now())) {
        message_ = "the show waits on state byte " + std::to_string(stall->byte) + " (it holds " +
                   std::to_string(stall->value) + "), which no cue entry changes any more: stopped at " +
                   Seconds(machine.Now()) + KeyHint;
    } else if (const std::optional<EndlessWait> endless = watch_->Endless(machine.Now(), lastKey_)) {
        message_ = "the show waits on state byte " + std::to_string(endless->byte) + ", which has held only " +
                   ValuesText(endless->held) + ", and a whole pass of the music (" + Seconds(endless->passStart) +
                   " to " + Seconds(endless->passEnd) + ") brought no state byte a new value: stopped at " +
                   Seconds(machine.Now()) + KeyHint;
    } else {
        return false;
    }
    machine.RequestStop(ExitCode);
    return true;
}

std::string StalledShow::LongWaitNote(const Machine& machine) const {
    const std::optional<StalledWait> awaited = watch_ ? watch_->Awaited(machine.Now()) : std::nullopt;
    // Whether the wait can still end is not asked, so the note may show for one that the music
    // ends later.
    if (!awaited || machine.Now() - awaited->since < LongWait) return {};
    return "has waited " + std::to_string((machine.Now() - awaited->since) / ClockUnitsPerSecond) +
           " s for a cue from the music (state byte " + std::to_string(awaited->byte) + " holds " +
           std::to_string(awaited->value) + ")";
}
