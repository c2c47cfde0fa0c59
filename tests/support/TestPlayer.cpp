/*
 * Poses as a resident player by placing routines and a state block inside the machine. A program
 * finds the block through interrupt 2Fh, takes the command entry's address from it and far-calls
 * that entry to start or stop the song. Apart from this, a timer interrupt that books its own
 * successor advances the song and applies the script. The tick counter and state bytes live only
 * in machine memory, so the program and the test see the same values.
 */
#include "tests/support/TestPlayer.h"

#include <utility>

#include "machine/Memory.h"
#include "machine/Registers.h"

namespace {

constexpr uint8_t MultiplexVector = 0x2F;
constexpr uint16_t EntryPointerOffset = 0x121;
constexpr uint16_t TicksOffset = 0x125;
constexpr uint16_t StateBlockBytes = 0x208;

}  // namespace

TestPlayer::TestPlayer(Machine& machine) : TestPlayer(machine, Options{}) {}

TestPlayer::TestPlayer(Machine& machine, Options options) : machine_(machine), options_(options) { Install(); }

TestPlayer::~TestPlayer() {
    // Pending events call back into this object, so they are cancelled before it goes.
    machine_.scheduler().Cancel(timerEvent_);
    machine_.scheduler().Cancel(watchdogEvent_);
    for (Scheduler::EventId id : scriptEvents_) machine_.scheduler().Cancel(id);
    // The old vector is put back only while this handler is still the current one; otherwise
    // restoring it would also unhook whoever came later.
    if (machine_.GetVector(MultiplexVector) == multiplexHandler_) machine_.SetVector(MultiplexVector, previousMultiplex_);
    // The machine keeps the routines: leave ones that no longer reach this object.
    machine_.PlaceFarRoutine(entry_, [](Registers&) {});
    // A later handler may still pass calls on to this address, so it becomes a plain relay that
    // captures the machine and the old vector instead of this object.
    machine_.PlaceInterruptRoutine(multiplexHandler_, [&machine = machine_, previous = previousMultiplex_](Registers& regs) {
        machine.CallInterruptHandler(previous, regs);
    });
}

void TestPlayer::Install() {
    Memory& memory = machine_.memory();
    const FarPointer block = options_.stateBlock;
    // Cleared before the entry address is written, because that address lies inside the block and
    // would be wiped.
    for (uint16_t i = 0; i < StateBlockBytes; ++i) memory.Write8(block.segment, uint16_t(block.offset + i), 0);

    entry_ = machine_.AllocateRoutineAddress();
    machine_.PlaceFarRoutine(entry_, [this](Registers& regs) { TakeCommand(regs); });
    memory.WriteFarPointer(block.segment, uint16_t(block.offset + EntryPointerOffset), entry_);
    const FarPointer answer = options_.answerAddress;
    // With an answer offset of 404h, the pointer to the block takes 400h to 403h.
    memory.WriteFarPointer(answer.segment, uint16_t(answer.offset - 4), block);

    multiplexHandler_ = machine_.AllocateRoutineAddress();
    machine_.PlaceInterruptRoutine(multiplexHandler_, [this](Registers& regs) { AnswerMultiplex(regs); });
    // Read before the vector is replaced, or the handler would pass foreign calls on to itself.
    previousMultiplex_ = machine_.GetVector(MultiplexVector);
    machine_.SetVector(MultiplexVector, multiplexHandler_);

    installedAt_ = machine_.Now();
    ScheduleTimer(installedAt_ + options_.tickPeriod);
    // A device event, so that it also ends a program that waits with interrupts disabled.
    if (options_.watchdog > 0) {
        watchdogEvent_ = machine_.scheduler().At(installedAt_ + options_.watchdog, EventKind::Device,
                                                 [this] { machine_.RequestStop(WatchdogExitCode); });
    }
}

void TestPlayer::AnswerMultiplex(Registers& regs) {
    if (regs.ax != 0x5654 || regs.bx != 0x5472 || regs.cx != 0x6163) {
        machine_.CallInterruptHandler(previousMultiplex_, regs);
        return;
    }
    ++installationChecks_;
    regs.ax = options_.answer.ax;
    regs.bx = options_.answer.bx;
    regs.cx = options_.answer.cx;
    regs.es = options_.answerAddress.segment;
    regs.di = options_.answerAddress.offset;
}

void TestPlayer::TakeCommand(Registers& regs) {
    PlayerCommand command;
    command.code = machine_.FarCallArgument(regs);
    command.time = machine_.Now();
    command.mode = machine_.vga().mode();
    command.ticks = Ticks();
    command.songTick = songTicks_;
    // Changed before the observers run, so they see Playing() as the command leaves it. The song
    // tick count is not reset: a second command 0 goes on from where the first song stopped.
    if (command.code == 0) playing_ = true;
    if (command.code == 1) playing_ = false;
    commands_.push_back(command);
    for (auto& observer : observers_) observer(command);
}

void TestPlayer::ScheduleTimer(ClockTime when) {
    timerEvent_ = machine_.RaiseInterruptAt(when, [this] { Tick(); });
}

void TestPlayer::Tick() {
    // Booked even while the song is stopped, so the timer is already running when command 0
    // arrives, and the first song tick may come sooner than a full period after it.
    ScheduleTimer(machine_.Now() + options_.tickPeriod);
    if (!playing_) return;
    ++songTicks_;
    songTickTimes_.push_back(machine_.Now());
    // The increment precedes the script, so a scripted value stands as given: 100 set at song tick
    // 40 is still 100 after that tick, and tick 41 counts on from there.
    SetTicks(Ticks() + 1);
    // Entries for one tick are applied in the order they were added, so the last one for the same
    // byte wins.
    auto [bytesFrom, bytesTo] = byteScript_.equal_range(songTicks_);
    for (auto it = bytesFrom; it != bytesTo; ++it) SetStateByte(it->second.first, it->second.second);
    auto [ticksFrom, ticksTo] = ticksScript_.equal_range(songTicks_);
    for (auto it = ticksFrom; it != ticksTo; ++it) SetTicks(it->second);
}

void TestPlayer::AtSongTick(int64_t songTick, uint16_t offset, uint8_t value) {
    // Tick looks up only the current count, so an entry for a song tick already passed is not
    // applied.
    byteScript_.emplace(songTick, std::make_pair(offset, value));
}

void TestPlayer::AtTime(ClockTime when, uint16_t offset, uint8_t value) {
    // Unlike the song tick script, this also takes effect while the song is stopped. The id is
    // kept so that the destructor can cancel it.
    scriptEvents_.push_back(machine_.RaiseInterruptAt(when, [this, offset, value] { SetStateByte(offset, value); }));
}

void TestPlayer::SetTicksAtSongTick(int64_t songTick, int32_t value) { ticksScript_.emplace(songTick, value); }

void TestPlayer::OnCommand(std::function<void(const PlayerCommand&)> observer) {
    observers_.push_back(std::move(observer));
}

std::vector<uint16_t> TestPlayer::CommandCodes() const {
    std::vector<uint16_t> codes;
    for (const PlayerCommand& command : commands_) codes.push_back(command.code);
    return codes;
}

uint8_t TestPlayer::StateByte(uint16_t offset) const {
    return machine_.memory().Read8(options_.stateBlock.segment, uint16_t(options_.stateBlock.offset + offset));
}

void TestPlayer::SetStateByte(uint16_t offset, uint8_t value) {
    machine_.memory().Write8(options_.stateBlock.segment, uint16_t(options_.stateBlock.offset + offset), value);
}

int32_t TestPlayer::Ticks() const {
    // Memory holds the counter as 32 unsigned bits; the cast gives back negative values that
    // SetTicks stored.
    return int32_t(machine_.memory().Read32(options_.stateBlock.segment, uint16_t(options_.stateBlock.offset + TicksOffset)));
}

void TestPlayer::SetTicks(int32_t value) {
    machine_.memory().Write32(options_.stateBlock.segment, uint16_t(options_.stateBlock.offset + TicksOffset), uint32_t(value));
}
