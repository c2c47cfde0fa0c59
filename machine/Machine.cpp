/*
 * Runs a program against a virtual clock: the program's operations call Spend, which moves the
 * clock on, runs events that have come due and turns a stop request into the ProgramExit that
 * RunProgram catches. The state shared by it all is hostDepth_: HostScope raises it while an event
 * or host routine runs, and above 0 Spend only adds time, while reads and changes go unrecorded.
 * Interrupt and FarCall therefore settle up once the routine has returned, recording a poll or a
 * change and then calling Spend(0). A read found again in pollReads_ sends the clock to the next
 * event.
 */
#include "machine/Machine.h"

#include <climits>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "machine/Bios.h"
#include "machine/Dos.h"
#include "machine/Keyboard.h"
#include "machine/MachineCosts.h"
#include "machine/VgaCard.h"

namespace {
// Machines alive, most recent last; RealMode.h acts on the last.
std::vector<Machine*>& LiveMachines() {
    static std::vector<Machine*> machines;
    return machines;
}

// Identical reads are recognised among the last few since the last change: every poll loop the
// program has reads at most a handful of places.
constexpr size_t PollRecordSize = 8;
}  // namespace

Machine::Machine(MachineConfig config) : config_(std::move(config)) {
    LiveMachines().push_back(this);
    current_ = this;
    pollReads_.reserve(PollRecordSize);
    // Before the devices are built, as their constructors set vectors of their own (the keyboard
    // sets 16h) and this loop would overwrite them.
    for (int vector = 0; vector < 256; ++vector) SetVector(uint8_t(vector), DefaultInterruptHandler);
    bios_ = std::make_unique<Bios>(*this);
    vga_ = std::make_unique<VgaCard>(*this);
    keyboard_ = std::make_unique<Keyboard>(*this);
    dos_ = std::make_unique<Dos>(*this);
}

void Machine::Reset() {
    // A new machine in this one's place (C++20 lets the old name and pointers refer to it): every
    // member is as a new machine has it, with none listed here.
    MachineConfig config = std::move(config_);
    // The destructor ends the life of config_ too, so the configuration had to be moved into a
    // local first.
    this->~Machine();
    new (this) Machine(std::move(config));
}

Machine::~Machine() {
    auto& machines = LiveMachines();
    std::erase(machines, this);
    current_ = machines.empty() ? nullptr : machines.back();
}

void Machine::NoCurrentMachine() {
    throw std::logic_error("no machine: construct a Machine before running the program");
}

int Machine::RunProgram(const std::function<void()>& program) {
    programRegs_ = Registers{};
    programRegs_.ds = programRegs_.es = programRegs_.ss = Dos::ProgramSegment;
    programRegs_.sp = Dos::ProgramStackTop;
    programRegs_.flags = InterruptEnableFlag;
    stopRequested_ = false;
    pollReads_.clear();
    // Events left over from before this run that are already due run here, ahead of the program's
    // first operation; the clock is not set back.
    SetInterruptsEnabled(true);
    int exitCode = 0;
    try {
        program();
    } catch (const ProgramExit& exit) {
        exitCode = exit.exitCode;
    }
    vga_->FinishScan();
    stopRequested_ = false;
    std::fflush(stdout);
    return exitCode;
}

void Machine::RequestStop(int exitCode) {
    stopRequested_ = true;
    stopExitCode_ = exitCode;
}

ClockTime Machine::NextRunnableEventTime() const {
    return interruptsEnabled_ ? scheduler_.NextEventTime() : scheduler_.NextDeviceEventTime();
}

void Machine::Spend(ClockTime cost) {
    now_ += cost;
    if (hostDepth_ > 0) return;
    // Events come before the stop test, so a stop that one of them requests ends the program
    // within this same operation. With the clock at 900, a cost of 200 and an event due at 1000,
    // the event runs with Now() at 1100.
    if (now_ >= NextRunnableEventTime()) RunDueEvents();
    if (stopRequested_) throw ProgramExit{stopExitCode_};
}

void Machine::RunDueEvents() {
    bool ranAny = false;
    // The next time is asked for afresh on each pass: an event may spend time or schedule another,
    // which can make more events due.
    while (NextRunnableEventTime() <= now_) {
        if (pacer_ && !config_.pacedOnlyWhenIdle) pacer_->WaitUntil(now_);
        HostScope scope(*this);
        if (scheduler_.RunDue(now_, interruptsEnabled_) > 0) ranAny = true;
    }
    if (ranAny) pollReads_.clear();
}

void Machine::WatchReads(uint32_t first, uint32_t bytes, ReadWatch watch) {
    watchFirst_ = first;
    watchBytes_ = watch ? bytes : 0;
    readWatch_ = std::move(watch);
}

void Machine::NotePollableRead(PollKey key, uint32_t value) {
    if (hostDepth_ > 0) return;
    // The unsigned difference tests both ends at once: with first 1000h and 4 bytes, 1003h gives 3
    // and is watched, while 0FFFh wraps to a huge number and is not.
    if (watchBytes_ != 0 && key.MemoryBytes() != 0 && key.Linear() - watchFirst_ < watchBytes_)
        readWatch_(key.Linear(), uint16_t(value), key.MemoryBytes());
    for (const auto& [seenKey, seenValue] : pollReads_) {
        if (seenKey != key) continue;
        if (seenValue == value) {
            // This clears pollReads_, which seenKey and seenValue refer into, so the loop must not
            // go on afterwards.
            IdleUntilNextEvent();
        } else {
            pollReads_.clear();
            pollReads_.emplace_back(key, value);
        }
        return;
    }
    // The oldest read makes room. A loop over nine different places would thus never meet one of
    // its own reads again.
    if (pollReads_.size() == PollRecordSize) pollReads_.erase(pollReads_.begin());
    pollReads_.emplace_back(key, value);
}

void Machine::NoteChange() {
    if (hostDepth_ > 0) return;
    pollReads_.clear();
}

void Machine::IdleUntilNextEvent() {
    ClockTime next = NextRunnableEventTime();
    if (next == INT64_MAX) return;  // nothing can ever change; the program spins on its costs
    // Inside a host routine, time already spent may have passed the event; the clock then stays
    // where it is, as it must not run backwards.
    if (next > now_) {
        if (pacer_) pacer_->WaitUntil(next);
        now_ = next;
    }
    RunDueEvents();
    pollReads_.clear();
    // A host routine is not cut short here: one that waits in a loop has to test StopRequested()
    // itself, as the keyboard's wait for a key does.
    if (hostDepth_ == 0 && stopRequested_) throw ProgramExit{stopExitCode_};
}

void Machine::SetInterruptsEnabled(bool enabled) {
    interruptsEnabled_ = enabled;
    if (enabled && hostDepth_ == 0 && NextRunnableEventTime() <= now_) RunDueEvents();
}

void Machine::Interrupt(uint8_t vector, Registers& regs) {
    Spend(MachineCosts::InterruptOverhead);
    bool outer = hostDepth_ == 0;
    routinePollable_ = false;
    {
        HostScope scope(*this);
        CallInterruptHandler(GetVector(vector), regs);
    }
    if (!outer) return;
    if (routinePollable_) {
        routinePollable_ = false;
        // Only after the scope has closed, since NotePollableRead ignores calls made at a depth
        // above 0. Two key tests in a row that find no key give the same key and value, so the
        // second one moves the clock to the next event.
        NotePollableRead(routinePollRead_.first, routinePollRead_.second);
    } else {
        NoteChange();
    }
    // Time the routine spent has added up; what came due meanwhile runs now.
    Spend(0);
}

void Machine::CallInterruptHandler(FarPointer handler, Registers& regs) {
    // Looked up by linear address, so different segment and offset pairs for the same byte find
    // the same routine.
    auto it = routines_.find(LinearAddress(handler.segment, handler.offset));
    if (it == routines_.end() || !it->second.interrupt) return;  // IRET
    HostScope scope(*this);
    it->second.interrupt(regs);
}

void Machine::DeclarePollableResult(PollKey key, uint32_t value) {
    routinePollable_ = true;
    routinePollRead_ = {key, value};
}

void Machine::FarCall(FarPointer entry, uint16_t argument) {
    Spend(MachineCosts::FarCallOverhead);
    Registers regs = programRegs_;
    const uint16_t callerSp = regs.sp;
    // With SP at 1000h the argument goes to 0FFEh and the return address to 0FFAh, so
    // FarCallArgument finds argument 0 at SP + 4.
    regs.sp = uint16_t(regs.sp - 2);
    memory_.Write16(regs.ss, regs.sp, argument);
    regs.sp = uint16_t(regs.sp - 4);
    memory_.WriteFarPointer(regs.ss, regs.sp, FarPointer{0x0000, Dos::ProgramSegment});  // return address
    auto it = routines_.find(LinearAddress(entry.segment, entry.offset));
    if (it != routines_.end() && it->second.far) {
        const Registers before = regs;
        {
            HostScope scope(*this);
            it->second.far(regs);
        }
        if (regs.ds != before.ds || regs.ss != before.ss || regs.bp != before.bp) {
            char text[96];
            std::snprintf(text, sizeof text, "far routine at %04X:%04X did not preserve DS, SS and BP",
                          entry.segment, entry.offset);
            // Thrown before programRegs_ is written, so the program's registers stay as they were
            // before the call.
            throw std::logic_error(text);
        }
    }
    // The caller's frame restores SP, whether or not the routine dropped its argument.
    regs.sp = callerSp;
    programRegs_ = regs;
    NoteChange();
    Spend(0);
}

uint16_t Machine::FarCallArgument(const Registers& regs, int index) const {
    return memory_.Read16(regs.ss, uint16_t(regs.sp + 4 + 2 * index));
}

void Machine::PlaceInterruptRoutine(FarPointer at, InterruptRoutine routine) {
    RoutineSlot& slot = routines_[LinearAddress(at.segment, at.offset)];
    slot.interrupt = std::move(routine);
}

void Machine::PlaceFarRoutine(FarPointer at, FarRoutine routine) {
    RoutineSlot& slot = routines_[LinearAddress(at.segment, at.offset)];
    slot.far = std::move(routine);
}

FarPointer Machine::GetVector(uint8_t vector) const { return memory_.ReadFarPointer(0, uint16_t(vector * 4)); }

void Machine::SetVector(uint8_t vector, FarPointer handler) { memory_.WriteFarPointer(0, uint16_t(vector * 4), handler); }

Scheduler::EventId Machine::RaiseInterruptAt(ClockTime when, std::function<void()> handler) {
    return scheduler_.At(when, EventKind::Interrupt, [this, handler = std::move(handler)] {
        // As the processor does on taking an interrupt: the handler runs with the flag clear,
        // and IRET gives the program its flag back.
        const bool enabled = interruptsEnabled_;
        interruptsEnabled_ = false;
        try {
            handler();
        } catch (...) {
            // The flag is put back on this way out too; otherwise an exception from the handler
            // would leave interrupts off.
            interruptsEnabled_ = enabled;
            throw;
        }
        interruptsEnabled_ = enabled;
    });
}

FarPointer Machine::AllocateRoutineAddress() {
    // 16 bytes a routine from F000:E000 up to the font.
    if (nextRoutineOffset_ >= RomFontOffset - 16) throw std::length_error("no room left for host routines in the ROM");
    // The offsets handed out are multiples of 16 (E000h, E010h and so on), so they cannot meet a
    // fixed entry such as the keyboard's at E82Eh.
    FarPointer at{nextRoutineOffset_, RomSegment};
    nextRoutineOffset_ = uint16_t(nextRoutineOffset_ + 16);
    return at;
}
