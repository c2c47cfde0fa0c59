#include "demovt/ResidentPlayer.h"

#include "machine/Machine.h"

namespace {

constexpr uint8_t DosVector = 0x21;

Interpolation InterpolationFromOption(uint8_t option) {
    switch (option) {
    case 0: return Interpolation::Nearest;
    case 2: return Interpolation::Spline;
    default: return Interpolation::Linear;
    }
}

}  // namespace

ResidentPlayer::ResidentPlayer(Machine& machine, std::unique_ptr<ModuleRenderer> music, CueSheet cues)
    : machine_(machine), music_(std::move(music)), cues_(std::move(cues)) {
    music_->SetMixing(false);  // until someone listens
}

void ResidentPlayer::SetSoundSink(SoundSink sink) {
    soundSink_ = std::move(sink);
    music_->SetMixing(bool(soundSink_));
}

ResidentPlayer::~ResidentPlayer() {
    if (!resident_) return;
    if (!Unload()) {
        // Going away while still hooked: the routines must not outlive the player.
        Stop();
        RemoveRoutines();
    }
}

bool ResidentPlayer::Install(std::string& error) {
    if (resident_) return true;
    // As a resident program does at its start: memory from DOS, below the program's heap. The
    // loader runs before the program, so the call costs no machine time.
    Registers regs;
    regs.setAh(0x48);
    regs.bx = PlayerBlock::Paragraphs;
    machine_.CallInterruptHandler(machine_.GetVector(DosVector), regs);
    if (regs.carry()) {
        error = "DOS has no memory for the player's state block (DOS error " + std::to_string(regs.ax) + ")";
        return false;
    }
    segment_ = regs.ax;

    Memory& memory = machine_.memory();
    for (uint16_t offset = 0; offset < PlayerBlock::Bytes; ++offset) memory.Write8(segment_, offset, 0);
    memory.Write8(segment_, PlayerBlock::MasterVolume, 0xFF);
    memory.WriteFarPointer(segment_, PlayerBlock::StatePointer, StateBlock());

    // The routines live in the player's own memory; the machine runs them as host routines.
    const FarPointer entry{PlayerBlock::CommandEntry, segment_};
    memory.WriteFarPointer(segment_, PlayerBlock::CommandEntryPointer, entry);
    machine_.PlaceFarRoutine(entry, [this](Registers& r) { Command(machine_.FarCallArgument(r)); });

    const FarPointer handler{PlayerBlock::MultiplexHandler, segment_};
    previousMultiplex_ = machine_.GetVector(PlayerBlock::MultiplexVector);
    machine_.PlaceInterruptRoutine(handler, [this](Registers& r) { OnMultiplex(r); });
    machine_.SetVector(PlayerBlock::MultiplexVector, handler);
    resident_ = true;
    return true;
}

bool ResidentPlayer::Unload() {
    if (!resident_) return true;
    const FarPointer handler{PlayerBlock::MultiplexHandler, segment_};
    if (!(machine_.GetVector(PlayerBlock::MultiplexVector) == handler)) return false;
    Stop();
    machine_.SetVector(PlayerBlock::MultiplexVector, previousMultiplex_);
    RemoveRoutines();

    Registers regs;
    regs.setAh(0x49);
    regs.es = segment_;
    machine_.CallInterruptHandler(machine_.GetVector(DosVector), regs);
    resident_ = false;
    return true;
}

void ResidentPlayer::RemoveRoutines() {
    // Empty routines make the addresses a bare IRET and RETF again.
    machine_.PlaceInterruptRoutine({PlayerBlock::MultiplexHandler, segment_}, {});
    machine_.PlaceFarRoutine({PlayerBlock::CommandEntry, segment_}, {});
}

bool ResidentPlayer::UnloadRequested() const {
    return resident_ && machine_.memory().Read8(segment_, PlayerBlock::UnloadRequest) == 1;
}

void ResidentPlayer::OnMultiplex(Registers& regs) {
    if (regs.ax == PlayerBlock::CheckAx && regs.bx == PlayerBlock::CheckBx && regs.cx == PlayerBlock::CheckCx) {
        regs.ax = PlayerBlock::AnswerAx;
        regs.bx = PlayerBlock::AnswerBx;
        regs.cx = PlayerBlock::AnswerCx;
        regs.es = segment_;
        regs.di = PlayerBlock::Answer;
        return;
    }
    machine_.CallInterruptHandler(previousMultiplex_, regs);
}

void ResidentPlayer::Command(uint16_t code) {
    switch (code) {
    case PlayerBlock::StartCommand: Start(); break;
    case PlayerBlock::StopCommand: Stop(); break;
    case PlayerBlock::PollCommand: TakeShowSettings(); break;
    case PlayerBlock::EnsureCommand:
        if (!playing_) Start();
        break;
    default: break;  // unknown commands are ignored, as the show never checks a result
    }
}

void ResidentPlayer::Start() {
    Stop();
    Memory& memory = machine_.memory();
    for (int i = 0; i < PlayerBlock::StateByteCount; ++i)
        memory.Write8(segment_, uint16_t(PlayerBlock::StateBytes + i), 0);
    music_->Start();
    ++starts_;
    appliedVolume_ = appliedLayout_ = appliedInterpolation_ = -1;
    TakeShowSettings();
    playing_ = true;
    ScheduleRender(machine_.Now() + renderLead_);
}

void ResidentPlayer::Stop() {
    if (renderEvent_ != 0) machine_.scheduler().Cancel(renderEvent_);
    renderEvent_ = 0;
    // Ticks already rendered have been handed on; with the music stopped they count for nothing.
    for (const PendingTick& pending : pendingTicks_) machine_.scheduler().Cancel(pending.event);
    pendingTicks_.clear();
    playing_ = false;
}

void ResidentPlayer::TakeShowSettings() {
    const Memory& memory = machine_.memory();
    const bool optionsValid = memory.Read8(segment_, PlayerBlock::OptionsValid) == 1;
    const int layout = optionsValid ? memory.Read8(segment_, PlayerBlock::ChannelLayout) : 1;
    const int interpolation = optionsValid ? memory.Read8(segment_, PlayerBlock::InterpolationOption) : 1;
    const int volume = memory.Read8(segment_, PlayerBlock::MasterVolume);
    if (layout != appliedLayout_) {
        music_->SetStereo(layout != 0);
        appliedLayout_ = layout;
    }
    if (interpolation != appliedInterpolation_) {
        music_->SetInterpolation(InterpolationFromOption(uint8_t(interpolation)));
        appliedInterpolation_ = interpolation;
    }
    if (volume != appliedVolume_) {
        music_->SetVolumePercent((volume * 100 + 127) / 255);
        appliedVolume_ = volume;
    }
}

void ResidentPlayer::ScheduleRender(ClockTime heardAt) {
    renderEvent_ = machine_.RaiseInterruptAt(heardAt - renderLead_, [this, heardAt] { RenderTick(heardAt); });
}

void ResidentPlayer::RenderTick(ClockTime heardAt) {
    renderEvent_ = 0;
    TakeShowSettings();
    const RenderedTick rendered = music_->RenderTick();
    const size_t frames = rendered.samples.size();
    framesRendered_ += frames;
    if (soundSink_) soundSink_(rendered.samples, heardAt);

    const HeardTick tick{heardAt, rendered.order, rendered.row, rendered.tickInRow, rendered.bpm, frames, rendered.loopCount};
    // The next tick is heard where this one's samples end.
    ScheduleRender(heardAt + ClockTime(frames) * ClockUnitsPerSample);
    // Heard already (no render lead, or an interrupt taken late): count it now, unless ticks
    // rendered earlier are still waiting for their time, which keeps the ticks in order when
    // the lead changes while the music plays.
    if (pendingTicks_.empty() && heardAt <= machine_.Now()) {
        TickHeard(tick);
        return;
    }
    PendingTick pending{tick, 0};
    pending.event = machine_.RaiseInterruptAt(heardAt, [this] {
        const HeardTick due = pendingTicks_.front().tick;
        pendingTicks_.pop_front();
        TickHeard(due);
    });
    pendingTicks_.push_back(pending);
}

void ResidentPlayer::TickHeard(const HeardTick& tick) {
    Memory& memory = machine_.memory();
    if (tickWatch_) tickWatch_(tick);
    if (tick.tickInRow == 0) {
        for (const CueEntry& entry : cues_.EntriesAt(tick.order, tick.row)) {
            const uint16_t offset = uint16_t(PlayerBlock::StateBytes + entry.byte);
            memory.Write8(segment_, offset, entry.AppliedTo(memory.Read8(segment_, offset)));
        }
    }
    memory.Write32(segment_, PlayerBlock::PlayerTicks, memory.Read32(segment_, PlayerBlock::PlayerTicks) + 1);
    ++ticksHeard_;
    if (tickListener_) tickListener_(tick);
}

