#pragma once
// DEMOVT, the resident module player, as a program loaded into the machine before the show:
// it takes its memory from DOS, hooks INT 2Fh to answer the installation check, places its
// command entry in its own memory, and plays the module from its timer interrupt, one module tick
// per interrupt, putting each tick's samples into the machine's audio ring.
//
// Usage (the host's loader does this):
//     ResidentPlayer player(machine, ring, std::move(music), std::move(cues));
//     if (!player.Install(error)) ...;          // DOS had no memory for the state block
//     player.SetRenderLead(deviceLatency);      // the window; headless keeps 0
//     machine.RunProgram(ShowProgram);          // the show finds it through INT 2Fh
//     if (player.UnloadRequested()) player.Unload();
// Destroy the player before the machine.
//
// Time. Tick k is heard at H(k); H(k + 1) = H(k) + (samples of tick k) x ClockUnitsPerSample, so
// ticks and audio never drift apart and every tempo change shows in the spacing of the ticks.
// The player renders tick k at H(k) - render lead (the audio path's latency) and, at H(k), adds
// one to PlayerTicks and applies the cue entries of the row when k is the row's first tick: the
// markers change when their music is heard, not when it is rendered.
#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "contract/PlayerStateBlock.h"
#include "demovt/CueSheet.h"
#include "demovt/ModuleRenderer.h"
#include "machine/AudioRing.h"
#include "machine/Clock.h"
#include "machine/FarPointer.h"
#include "machine/Registers.h"
#include "machine/Scheduler.h"

class Machine;

// One tick, as the player saw it at the time it was heard.
struct HeardTick {
    ClockTime heardAt = 0;
    int order = 0;
    int row = 0;
    int tickInRow = 0;
    int bpm = 0;
    size_t frames = 0;     // samples of the tick
    int loopCount = 0;     // how often the module has ended and gone on at its restart position
};

// A program that waits on state bytes the cue sheet can no longer change (ResidentPlayer::Stall).
struct StalledWait {
    int byte = 0;            // the state byte it read last
    uint8_t value = 0;       // the value it read there
    ClockTime since = 0;     // since then it has read only such bytes, without a pause
};

class ResidentPlayer {
public:
    ResidentPlayer(Machine& machine, AudioRing& ring, std::unique_ptr<ModuleRenderer> music, CueSheet cues);
    ~ResidentPlayer();
    ResidentPlayer(const ResidentPlayer&) = delete;
    ResidentPlayer& operator=(const ResidentPlayer&) = delete;

    // Takes the block from DOS (function 48h), lays it out and hooks INT 2Fh. False, with the
    // reason, when DOS cannot give the memory.
    bool Install(std::string& error);
    // Stops the music, gives INT 2Fh back to the handler it replaced and returns the memory to
    // DOS. Refused (false) while another program has hooked INT 2Fh after the player, as a
    // resident program cannot leave a chain that runs through it.
    bool Unload();
    bool Resident() const { return resident_; }

    // How far ahead of its heard time a tick is rendered (the audio path's latency).
    void SetRenderLead(ClockTime lead) { renderLead_ = lead < 0 ? 0 : lead; }
    ClockTime RenderLead() const { return renderLead_; }

    // Called at each tick's heard time, after its markers and PlayerTicks have changed.
    void SetTickListener(std::function<void(const HeardTick&)> listener) { tickListener_ = std::move(listener); }
    // Called on the machine thread each time a tick's samples have gone into the ring: a host
    // without an audio device drains the ring there.
    void SetAudioSink(std::function<void(AudioRing&)> sink) { audioSink_ = std::move(sink); }
    // Within the sink: when the tick whose samples it is handed is heard.
    ClockTime RenderingHeardAt() const { return renderingHeardAt_; }

    // The command entry's work, as the show's far call reaches it.
    void Command(uint16_t code);

    uint16_t Segment() const { return segment_; }
    FarPointer StateBlock() const { return {PlayerBlock::StateBytes, segment_}; }
    bool Playing() const { return playing_; }
    bool UnloadRequested() const;
    uint64_t TicksHeard() const { return ticksHeard_; }

    // Whether a cue entry can still change state byte `index`: no while the music is stopped or
    // when no entry names the byte; once the module has played a whole pass like the ones that
    // follow (from its restart position; the first pass too when that is order 0), only the
    // bytes that changed in it, as every later pass repeats it. A byte the program writes is
    // unknown again until the next whole pass.
    bool StateByteCanChange(int index) const;
    // The program has been reading only state bytes that cannot change, one read after another
    // (no pause as long as `StallPause`), for `StallTime` up to `now`: it waits for what will not
    // come, unless something other than the music (a key) ends its wait.
    static constexpr ClockTime StallTime = 5 * ClockUnitsPerSecond;
    static constexpr ClockTime StallPause = ClockUnitsPerSecond;
    std::optional<StalledWait> Stall(ClockTime now) const;
    // The state byte the program is reading (read last, no longer than StallPause before `now`),
    // whether it can change or not: what a waiting show waits on.
    std::optional<StalledWait> Awaited(ClockTime now) const;
    uint64_t FramesRendered() const { return framesRendered_; }
    uint64_t FramesDropped() const { return framesDropped_; }  // the ring was full

private:
    struct PendingTick {
        HeardTick tick;
        Scheduler::EventId event = 0;
    };

    void OnMultiplex(Registers& regs);
    void RemoveRoutines();
    void Start();
    void Stop();
    void TakeShowSettings();
    void ScheduleRender(ClockTime heardAt);
    void RenderTick(ClockTime heardAt);
    void TickHeard(const HeardTick& tick);
    void NoteProgramRead(uint32_t linear, uint8_t value);
    void ForgetWhatCanChange();

    Machine& machine_;
    AudioRing& ring_;
    std::unique_ptr<ModuleRenderer> music_;
    CueSheet cues_;
    std::function<void(const HeardTick&)> tickListener_;
    std::function<void(AudioRing&)> audioSink_;
    ClockTime renderLead_ = 0;
    ClockTime renderingHeardAt_ = 0;

    bool resident_ = false;
    uint16_t segment_ = 0;
    FarPointer previousMultiplex_{};
    bool playing_ = false;
    Scheduler::EventId renderEvent_ = 0;
    std::deque<PendingTick> pendingTicks_;  // rendered, not yet heard (only with a render lead)
    // The settings last handed to the renderer; -1 until the first are taken.
    int appliedVolume_ = -1, appliedLayout_ = -1, appliedInterpolation_ = -1;

    // What cue entries can still change (see StateByteCanChange).
    std::bitset<PlayerBlock::StateByteCount> named_;       // bytes some entry names
    std::bitset<PlayerBlock::StateByteCount> unchanging_;  // named, and unchanged in a whole pass
    std::bitset<PlayerBlock::StateByteCount> changedInPass_;
    std::array<uint8_t, PlayerBlock::StateByteCount> leftAt_{};  // as the player last left them
    int passLoopCount_ = -1;  // the pass being watched; -1: none yet
    int firstRepeatingPass_ = 1;  // the first pass that plays as all later ones do
    // The program's reads of bytes that cannot change, one after another.
    ClockTime stallSince_ = -1, lastStalledRead_ = -1;
    StalledWait lastStalled_;
    StalledWait lastRead_;
    ClockTime lastReadAt_ = -1;

    uint64_t ticksHeard_ = 0;
    uint64_t framesRendered_ = 0;
    uint64_t framesDropped_ = 0;
};
