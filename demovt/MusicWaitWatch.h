#pragma once
// What a program that waits on the resident player's state bytes can still get from the music,
// for a host that must not run for ever (headless: host/headless/StalledShow.h). It follows the
// program's reads of the state bytes and the player's ticks; the player itself knows nothing
// of it.
//
//     MusicWaitWatch watch(machine, player);   // after Install; destroy before the player
//     ... the program runs ...
//     if (auto stall = watch.Stall(machine.Now())) ...     // it reads only bytes no cue changes
//     if (auto endless = watch.Endless(machine.Now())) ... // a whole pass brought nothing new
//
// A byte can still change by the music unless the music is stopped, no cue entry names it, or a
// whole pass of the module like the ones that follow (from its restart position; the first pass
// too when that is order 0) left it as it was, as every later pass repeats that one. A byte the
// program writes is unknown again until the next whole pass.
//
// A program may also wait for a value a byte never takes although the byte changes (one entry
// sets it to 3, another to 4, the program waits for 5). Once the module has played a whole
// pass from the second on (every later one repeats it) while the program read state bytes, one
// read after another, and no state byte took a value it had not held before since the music
// started, nothing the music brings will end the wait.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

#include "contract/PlayerStateBlock.h"
#include "demovt/ResidentPlayer.h"
#include "machine/Clock.h"

class Machine;

// A program that waits on state bytes the cue sheet can no longer change (MusicWaitWatch::Stall).
struct StalledWait {
    int byte = 0;            // the state byte it read last
    uint8_t value = 0;       // the value it read there
    ClockTime since = 0;     // since then it has read only such bytes, without a pause
};

// A wait that nothing the music brings can end.
struct EndlessWait {
    int byte = 0;                 // the state byte the program read last
    uint8_t value = 0;            // what it read there
    std::bitset<256> held;        // the values the byte has held since the music started
    ClockTime passStart = 0, passEnd = 0;  // the whole pass that brought nothing new
};

class MusicWaitWatch {
public:
    // The program reads only bytes that cannot change, one read after another (no pause as long
    // as StallPause), for StallTime: it waits for what will not come.
    static constexpr ClockTime StallTime = 5 * ClockUnitsPerSecond;
    static constexpr ClockTime StallPause = ClockUnitsPerSecond;

    MusicWaitWatch(Machine& machine, ResidentPlayer& player);
    ~MusicWaitWatch();
    MusicWaitWatch(const MusicWaitWatch&) = delete;
    MusicWaitWatch& operator=(const MusicWaitWatch&) = delete;

    bool StateByteCanChange(int index) const;
    std::optional<StalledWait> Stall(ClockTime now) const;
    // The state byte the program is reading (read last, no longer than StallPause before `now`),
    // whether it can change or not, with the time since it has been reading that value there.
    std::optional<StalledWait> Awaited(ClockTime now) const;
    // A whole pass, begun after `notBefore` and within the program's current run of reads,
    // that brought no state byte a new value.
    std::optional<EndlessWait> Endless(ClockTime now, ClockTime notBefore) const;

private:
    void NoteRead(uint32_t linear, uint8_t value);
    void BeforeTick(const HeardTick& tick);
    void FollowStarts();
    void Hold(int byte, uint8_t value, ClockTime at);

    Machine& machine_;
    ResidentPlayer& player_;
    uint64_t starts_ = 0;  // the player's starts seen
    int firstRepeatingPass_ = 1;
    std::bitset<PlayerBlock::StateByteCount> named_;       // bytes some entry names
    std::bitset<PlayerBlock::StateByteCount> unchanging_;  // named, and unchanged in a whole pass
    std::bitset<PlayerBlock::StateByteCount> changedInPass_;
    std::array<uint8_t, PlayerBlock::StateByteCount> leftAt_{};  // as the player last left them
    int passLoopCount_ = -1;  // the pass being watched; -1: none yet
    // The program's reads of bytes that cannot change, one after another.
    ClockTime stallSince_ = -1, lastStalledRead_ = -1;
    StalledWait lastStalled_;
    StalledWait lastRead_;
    ClockTime lastReadAt_ = -1;
    ClockTime readingSince_ = -1;  // the program's current run of reads, of any state byte
    // Every value each byte has held since the music started, and when the last new one came.
    std::array<std::bitset<256>, PlayerBlock::StateByteCount> held_{};
    ClockTime lastNewValue_ = 0;
    int currentPass_ = -1;
    ClockTime currentPassStart_ = -1;
    ClockTime quietPassStart_ = -1, quietPassEnd_ = -1;  // the last whole pass with nothing new
};
