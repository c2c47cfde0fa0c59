#pragma once
// The PC that the show runs on: memory, ports, one clock, the interrupt flag and vector table,
// host routines at far addresses, and the devices (VGA card, keyboard, BIOS, DOS).
//
// Usage:
//     MachineConfig config;  config.currentDirectory = "/path/to/show/folder";
//     Machine machine(config);              // BIOS, VGA, keyboard and DOS installed
//     machine.vga().AddDisplayObserver(...);
//     int exitCode = machine.RunProgram([] { ShowMain(); });
//
// The program (the show, the runtime) reaches the machine only through RealMode.h, which acts
// on Machine::Current(). Every operation there is one "instruction" of the program: it costs a
// modelled time (the table in MachineCosts.h), and between two operations the machine runs the
// events that have come due (hardware interrupts only while the interrupt flag is set).
//
// Polling. A read without side effects (memory, a pollable port such as 3DAh, the keyboard
// test) that repeats an identical read since the last change (any write or other operation of
// the program, or any event) means the program is waiting: nothing it can see changes before
// the next scheduled event, so the clock moves straight to that event. Headless, that jump is
// free; with a Pacer (the window), the machine sleeps until the wall clock gets there. The
// machine remembers the last 8 reads since the last change, enough for any poll loop.
//
// Order within an operation: its cost is spent first, the events that come due meanwhile run,
// then the operation takes effect; a read sees the machine as it stands at the end of its cost.
// Host routines (interrupt handlers, far call entries) and events run whole: time they spend
// adds up, and what comes due meanwhile runs once they have returned; nothing inside them counts
// as polling.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "machine/Clock.h"
#include "machine/FarPointer.h"
#include "machine/Memory.h"
#include "machine/PollKey.h"
#include "machine/PortBus.h"
#include "machine/Registers.h"
#include "machine/Scheduler.h"

class VgaCard;
class Keyboard;
class Bios;
class Dos;
class ShowInputs;

// Keeps machine time in step with a real clock. The window front end supplies one; headless
// runs have none and take the virtual clock as fast as the host can go.
class Pacer {
public:
    virtual ~Pacer() = default;
    // Called whenever machine time has advanced to `now` (at least at every event and before an
    // idle jump is taken; only the latter when MachineConfig::pacedOnlyWhenIdle); may block until
    // the wall clock has reached it, pumping host events.
    virtual void WaitUntil(ClockTime now) = 0;
};

struct MachineConfig {
    std::string currentDirectory = ".";     // host folder that DOS shows as the current directory
    uint32_t heapBytes = DefaultHeapBytes;  // size of the program's heap (see runtime/Heap.h)
    static constexpr uint32_t DefaultHeapBytes = 0xA0000 - 0x20000;  // 512 KiB: segments 2000h..9FFFh
    // Where console output goes (DOS write to handle 1 and function 09h), as DOS wrote it (CR LF
    // line ends). Default: the host's standard output, with the host's line ends (LF), where a
    // write that fails is a DOS error of the write (see Dos.h).
    std::function<void(const std::string&)> consoleOutput;
    // What DOS reads of the host's files (machine/ShowInputs.h): given, a run can be repeated
    // on what an earlier one read. Default: the machine's own, which keeps nothing.
    std::shared_ptr<ShowInputs> inputs;
    // The pacer is asked to wait only where the program waits (before an idle jump), not also at
    // each event that comes due while it runs on. The page pauses its wasm in the pacer, so this
    // keeps the pause off the stack of every other operation (web/CMakeLists.txt says why that
    // matters); machine time then runs ahead of the clock by at most the stretch between two
    // polls. The frames and the sound are the same either way.
    bool pacedOnlyWhenIdle = false;
};

// Thrown by DOS function 4Ch (program exit) and caught by RunProgram: the only way the program
// ends early. Nothing else uses exceptions for control flow.
struct ProgramExit {
    int exitCode;
};

class Machine {
public:
    using InterruptRoutine = std::function<void(Registers&)>;
    using FarRoutine = std::function<void(Registers&)>;

    explicit Machine(MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine that RealMode.h acts on: the one most recently constructed and not destroyed.
    // Inline: every operation of the program starts here.
    static Machine& Current() {
        if (!current_) [[unlikely]] NoCurrentMachine();
        return *current_;
    }
    static bool HasCurrent() { return current_ != nullptr; }

    // A new machine with the same configuration, built where this one was: memory cleared,
    // devices and routines made anew, the clock at 0, no event pending, the pacer and observers
    // gone. For runs of many short programs (the fuzz targets): a machine allocated afresh
    // costs more than the run, as its megabyte is new memory; this one's is warm. Nothing made
    // for the old devices (their observers, a resident player) may be used again.
    void Reset();

    const MachineConfig& config() const { return config_; }
    Memory& memory() { return memory_; }
    PortBus& ports() { return ports_; }
    Scheduler& scheduler() { return scheduler_; }
    VgaCard& vga() { return *vga_; }
    Keyboard& keyboard() { return *keyboard_; }
    Dos& dos() { return *dos_; }

    ClockTime Now() const { return now_; }
    void SetPacer(Pacer* pacer) { pacer_ = pacer; }

    // Runs `program` as the machine's program: sets up its stack and registers, enables
    // interrupts, and returns its exit code (0 when it returns normally, the code of a
    // ProgramExit otherwise). Console output is flushed before it returns.
    int RunProgram(const std::function<void()>& program);

    // --- The processor, as the program sees it (RealMode.h forwards here) ---
    void Spend(ClockTime cost);                  // an operation took `cost`; run due events
    void NotePollableRead(PollKey key, uint32_t value);  // see "Polling" above
    void NoteChange();                           // any operation that is not a pollable read
    void IdleUntilNextEvent();                   // jump (or sleep) to the next event and run it

    bool InterruptsEnabled() const { return interruptsEnabled_; }
    void SetInterruptsEnabled(bool enabled);     // enabling runs pending interrupt events

    // Software interrupt through the vector table at 0000:0000.
    void Interrupt(uint8_t vector, Registers& regs);
    // Calls the routine whose far address is `handler` as an interrupt handler (used to chain to
    // a previous vector). An address with no routine behaves as a bare IRET.
    void CallInterruptHandler(FarPointer handler, Registers& regs);
    // Pushes `argument`, far-calls the routine at `entry`, and restores SP from the caller's
    // frame afterwards. Checks that the routine preserved DS, SS and BP (std::logic_error).
    // An address with no routine behaves as a bare RETF.
    void FarCall(FarPointer entry, uint16_t argument);
    Registers& programRegisters() { return programRegs_; }

    // Asks the program to stop (the headless runner's frame limit): the next operation of the
    // program, once no event or routine is running, ends it as DOS function 4Ch with `exitCode`
    // would. RunProgram clears the request.
    void RequestStop(int exitCode);
    bool StopRequested() const { return stopRequested_; }

    // For tests and tools that follow the program: called after every block move (REP MOVSD,
    // REP MOVSB) with its source, destination and length in bytes, at the machine time it ends.
    using BlockMoveObserver = std::function<void(FarPointer source, FarPointer destination, uint32_t bytes)>;
    void SetBlockMoveObserver(BlockMoveObserver observer) { blockMoveObserver_ = std::move(observer); }
    void NoteBlockMove(FarPointer source, FarPointer destination, uint32_t bytes) {
        if (blockMoveObserver_) blockMoveObserver_(source, destination, bytes);
    }

    // For a resident program (or a test) that wants to know what the program reads of memory:
    // `watch` is called for every byte or word read of the program (not of host routines) that
    // starts at a linear address first .. first + bytes - 1, with the value read and its size
    // (1 or 2). One watch; an empty function removes it.
    using ReadWatch = std::function<void(uint32_t linear, uint16_t value, int size)>;
    void WatchReads(uint32_t first, uint32_t bytes, ReadWatch watch);

    // --- For devices and resident programs ---
    // Places a host routine at a far address: interrupt handlers (set a vector to it) and far
    // call entries. A far call gives the caller its stack back, whatever the routine's RET N
    // would have dropped.
    void PlaceInterruptRoutine(FarPointer at, InterruptRoutine routine);
    void PlaceFarRoutine(FarPointer at, FarRoutine routine);
    FarPointer GetVector(uint8_t vector) const;
    void SetVector(uint8_t vector, FarPointer handler);
    // A hardware interrupt source (the player's timer): `handler` runs as an interrupt at `when`,
    // once interrupts are enabled.
    Scheduler::EventId RaiseInterruptAt(ClockTime when, std::function<void()> handler);
    // A fresh far address in the BIOS ROM area for a host routine (no two calls return the same).
    FarPointer AllocateRoutineAddress();
    // Inside a far routine: argument `index` (0 = the last one pushed) on the caller's stack.
    // At entry SS:SP points at the 4-byte return address and the arguments follow it.
    uint16_t FarCallArgument(const Registers& regs, int index = 0) const;
    // Inside an interrupt routine: declares this call a read without side effects whose result
    // is `value` (INT 16h AH=01h), so that repeating it counts as polling. Any other call of an
    // interrupt counts as a change.
    void DeclarePollableResult(PollKey key, uint32_t value);
    // Every vector starts at this address, where no routine lives: a bare IRET.
    static constexpr FarPointer DefaultInterruptHandler{0xFF53, 0xF000};

private:
    void RunDueEvents();
    ClockTime NextRunnableEventTime() const;
    // Host routines and events run atomically: while one runs, time spent only adds up, and
    // the due events run once it has returned.
    struct HostScope {
        explicit HostScope(Machine& m) : machine(m) { ++machine.hostDepth_; }
        ~HostScope() { --machine.hostDepth_; }
        Machine& machine;
    };

    [[noreturn]] static void NoCurrentMachine();
    static inline Machine* current_ = nullptr;  // the most recent of the machines alive

    MachineConfig config_;
    Memory memory_;
    PortBus ports_;
    Scheduler scheduler_;
    std::unique_ptr<VgaCard> vga_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<Bios> bios_;
    std::unique_ptr<Dos> dos_;
    Pacer* pacer_ = nullptr;
    ClockTime now_ = 0;
    bool interruptsEnabled_ = false;
    Registers programRegs_{};
    struct RoutineSlot {
        InterruptRoutine interrupt;  // set for interrupt handlers
        FarRoutine far;              // set for far call entries
    };
    std::unordered_map<uint32_t, RoutineSlot> routines_;  // by linear address
    std::vector<std::pair<PollKey, uint32_t>> pollReads_;  // (what, value) since the last change
    uint16_t nextRoutineOffset_ = 0xE000;
    int hostDepth_ = 0;
    bool routinePollable_ = false;
    std::pair<PollKey, uint32_t> routinePollRead_{PollKey::Service(0), 0};
    BlockMoveObserver blockMoveObserver_;
    bool stopRequested_ = false;
    int stopExitCode_ = 0;
    uint32_t watchFirst_ = 0, watchBytes_ = 0;
    ReadWatch readWatch_;
};
