#pragma once
// DEMOVT, the resident module player, as a program loaded into the machine before the show:
// it takes its memory from DOS, hooks INT 2Fh to answer the installation check, places its
// command entry in its own memory, and plays the module from its timer interrupt, one module tick
// per interrupt, handing each tick's samples to the sound sink.
//
// Usage (the host's loader and session do this):
//     ResidentPlayer player(machine, std::move(music), std::move(cues));
//     if (!player.Install(error)) ...;          // DOS had no memory for the state block
//     player.SetRenderLead(deviceLatency);      // the window; headless keeps 0
//     player.SetSoundSink(play);                // none: nothing is mixed
//     machine.RunProgram(ShowProgram);          // the show finds it through INT 2Fh
//     if (player.UnloadRequested()) player.Unload();
// Destroy the player before the machine.
//
// Time. Tick k is heard at H(k); H(k + 1) = H(k) + (samples of tick k) x ClockUnitsPerSample, so
// ticks and audio never drift apart and every tempo change shows in the spacing of the ticks.
// The player renders tick k at H(k) - render lead (the audio path's latency) and, at H(k), adds
// one to PlayerTicks and applies the cue entries of the row when k is the row's first tick: the
// markers change when their music is heard, not when it is rendered.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "contract/PlayerStateBlock.h"
#include "demovt/CueSheet.h"
#include "demovt/ModuleRenderer.h"
#include "machine/Clock.h"
#include "machine/FarPointer.h"
#include "machine/Registers.h"
#include "machine/Scheduler.h"
#include "machine/StereoFrame.h"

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

class ResidentPlayer {
public:
    ResidentPlayer(Machine& machine, std::unique_ptr<ModuleRenderer> music, CueSheet cues);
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

    // Called at each tick's heard time, after its markers and PlayerTicks have changed.
    void SetTickListener(std::function<void(const HeardTick&)> listener) { tickListener_ = std::move(listener); }
    // Called as each tick is rendered (its heard time less the render lead) with its samples,
    // valid for the call only, and the time the first of them is heard. Without a sink the
    // music is not mixed: the ticks keep their lengths and times, and nobody hears them.
    using SoundSink = std::function<void(std::span<const StereoFrame> samples, ClockTime heardAt)>;
    void SetSoundSink(SoundSink sink);

    // The command entry's work, as the show's far call reaches it.
    void Command(uint16_t code);

    uint16_t Segment() const { return segment_; }
    FarPointer StateBlock() const { return {PlayerBlock::StateBytes, segment_}; }
    bool Playing() const { return playing_; }
    bool UnloadRequested() const;
    uint64_t TicksHeard() const { return ticksHeard_; }

    // Called at each tick's heard time before its cue entries are applied, for a host that
    // follows what the music can still bring (demovt/MusicWaitWatch.h).
    void SetTickWatch(std::function<void(const HeardTick&)> watch) { tickWatch_ = std::move(watch); }
    uint64_t Starts() const { return starts_; }  // how often the music has been started
    const CueSheet& Cues() const { return cues_; }
    int RestartPosition() const { return music_->RestartPosition(); }
    uint64_t FramesRendered() const { return framesRendered_; }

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

    Machine& machine_;
    std::unique_ptr<ModuleRenderer> music_;
    CueSheet cues_;
    std::function<void(const HeardTick&)> tickListener_;
    SoundSink soundSink_;
    std::function<void(const HeardTick&)> tickWatch_;
    uint64_t starts_ = 0;
    ClockTime renderLead_ = 0;

    bool resident_ = false;
    uint16_t segment_ = 0;
    FarPointer previousMultiplex_{};
    bool playing_ = false;
    Scheduler::EventId renderEvent_ = 0;
    std::deque<PendingTick> pendingTicks_;  // rendered, not yet heard (only with a render lead)
    // The settings last handed to the renderer; -1 until the first are taken.
    int appliedVolume_ = -1, appliedLayout_ = -1, appliedInterpolation_ = -1;

    uint64_t ticksHeard_ = 0;
    uint64_t framesRendered_ = 0;
};
