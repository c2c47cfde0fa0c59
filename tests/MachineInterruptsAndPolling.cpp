// The processor as the program sees it: the interrupt flag, hardware interrupts between
// operations, software interrupts and far calls to host routines, and the idle jump of a poll.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "machine/MachineCosts.h"
#include "machine/RealMode.h"
#include "machine/VgaCard.h"
#include "tests/support/MachineFixture.h"

namespace {

constexpr uint16_t DataSegment = 0x3000;

TEST(MachineInterrupts, NeverArriveWhileTheFlagIsClearAndArriveRightAfterSti) {
    MachineFixture pc;
    Machine& machine = pc.machine();
    bool ran = false;
    bool flagInsideHandler = true;
    ClockTime ranAt = 0;
    machine.RaiseInterruptAt(Microseconds(50), [&] {
        ran = true;
        ranAt = machine.Now();
        flagInsideHandler = machine.InterruptsEnabled();
    });
    bool ranWhileDisabled = false;
    ClockTime enabledAt = 0;
    pc.Run([&] {
        DisableInterrupts();
        for (int i = 0; i < 2000; ++i) PokeByte(DataSegment, 0, uint8_t(i));  // 200 us of work
        ranWhileDisabled = ran;
        enabledAt = machine.Now();
        EnableInterrupts();
        PokeByte(DataSegment, 1, 1);
    });
    EXPECT_FALSE(ranWhileDisabled);
    ASSERT_TRUE(ran);
    EXPECT_GE(ranAt, enabledAt);
    EXPECT_LE(ranAt, enabledAt + MachineCosts::InterruptFlagChange);
    EXPECT_FALSE(flagInsideHandler);  // as the processor takes an interrupt
    EXPECT_TRUE(machine.InterruptsEnabled());
}

TEST(MachineInterrupts, ArriveBetweenTwoOperationsOfTheProgram) {
    MachineFixture pc;
    Machine& machine = pc.machine();
    machine.RaiseInterruptAt(Microseconds(10), [&] { machine.memory().Write8(DataSegment, 0, 7); });
    std::vector<uint8_t> seen;
    pc.Run([&] {
        for (int i = 0; i < 200; ++i) {
            PokeByte(DataSegment, 1, uint8_t(i));  // a change each time: no idle jump here
            seen.push_back(PeekByte(DataSegment, 0));
        }
    });
    // Each pair costs 0.2 us, so the handler's byte shows from the 50th read on.
    ASSERT_EQ(seen.size(), 200u);
    EXPECT_EQ(seen[48], 0);
    EXPECT_EQ(seen[50], 7);
    EXPECT_EQ(seen.back(), 7);
}

TEST(MachinePolling, AHoldLoopJumpsStraightToTheEventThatEndsIt) {
    MachineFixture pc;
    Machine& machine = pc.machine();
    const ClockTime markerTime = FromSeconds(5.0);
    machine.RaiseInterruptAt(markerTime, [&] { machine.memory().Write8(DataSegment, 9, 1); });
    int passes = 0;
    ClockTime endedAt = 0;
    pc.Run([&] {
        for (;;) {
            ++passes;
            if (PeekByte(DataSegment, 9) == 1) break;
            Registers regs;
            regs.ax = 0x0100;
            CallInterrupt(0x16, regs);  // the keyboard test
            if (!regs.zero()) break;
        }
        endedAt = machine.Now();
    });
    // 5 s of polling on costs alone would take some two million passes; the jumps stop at the
    // display's edges (three a frame) and at the marker.
    EXPECT_LT(passes, 5 * 71 * 3 * 3);
    EXPECT_GE(endedAt, markerTime);
    EXPECT_LT(endedAt, markerTime + Microseconds(10));
}

TEST(MachinePolling, AReadOfAChangingValueIsNoPoll) {
    // The DAC data port moves its index on every read: reading it is never an idle wait.
    MachineFixture pc;
    ClockTime spent = 0;
    pc.Run([&] {
        const ClockTime start = pc.machine().Now();
        OutPort(0x3C7, 0);
        for (int i = 0; i < 30; ++i) InPort(0x3C9);
        spent = pc.machine().Now() - start;
    });
    EXPECT_EQ(spent, 31 * MachineCosts::PortAccess);
}

TEST(MachineSoftwareInterrupts, AVectorWithNoRoutineLeavesTheRegistersAsTheyWere) {
    MachineFixture pc;
    Registers regs;
    regs.ax = 0x5654;
    regs.bx = 0x5472;
    regs.cx = 0x6163;
    regs.dx = 0x1111;
    regs.si = 0x2222;
    regs.di = 0;
    regs.ds = 0x3333;
    regs.es = 0;
    regs.flags = CarryFlag | ZeroFlag;
    const Registers before = regs;
    pc.Run([&] { CallInterrupt(0x2F, regs); });
    EXPECT_EQ(regs.ax, before.ax);
    EXPECT_EQ(regs.bx, before.bx);
    EXPECT_EQ(regs.cx, before.cx);
    EXPECT_EQ(regs.dx, before.dx);
    EXPECT_EQ(regs.si, before.si);
    EXPECT_EQ(regs.di, before.di);
    EXPECT_EQ(regs.ds, before.ds);
    EXPECT_EQ(regs.es, before.es);
    EXPECT_EQ(regs.flags, before.flags);
}

TEST(MachineSoftwareInterrupts, AHookedVectorGetsTheRegistersAndCanChainToTheOldOne) {
    MachineFixture pc;
    Machine& machine = pc.machine();
    const FarPointer older = machine.AllocateRoutineAddress();
    machine.PlaceInterruptRoutine(older, [](Registers& regs) { regs.dx = 0xD0D0; });
    machine.SetVector(0x60, older);
    const FarPointer hook = machine.AllocateRoutineAddress();
    EXPECT_NE(hook, older);
    machine.PlaceInterruptRoutine(hook, [&machine, older](Registers& regs) {
        if (regs.ax != 0x1234) return machine.CallInterruptHandler(older, regs);
        regs.ax = regs.bx + regs.cx;
        regs.es = 0x9000;
        regs.setCarry(true);
    });
    machine.SetVector(0x60, hook);
    Registers answered, passedOn;
    answered.ax = 0x1234;
    answered.bx = 2;
    answered.cx = 3;
    passedOn.ax = 0x0001;
    pc.Run([&] {
        CallInterrupt(0x60, answered);
        CallInterrupt(0x60, passedOn);
    });
    EXPECT_EQ(answered.ax, 5);
    EXPECT_EQ(answered.es, 0x9000);
    EXPECT_TRUE(answered.carry());
    EXPECT_EQ(passedOn.dx, 0xD0D0);
}

TEST(MachineFarCalls, TheRoutineFindsItsArgumentAndTheCallersStackIsRestored) {
    MachineFixture pc;
    Machine& machine = pc.machine();
    const FarPointer entry = machine.AllocateRoutineAddress();
    std::vector<uint16_t> arguments;
    machine.PlaceFarRoutine(entry, [&](Registers& regs) {
        arguments.push_back(machine.FarCallArgument(regs));
        regs.ax = 0xFFFF;                 // general registers may change
        regs.sp = uint16_t(regs.sp + 8);  // and a routine that drops more than its argument
    });
    uint16_t spBefore = 0, spAfter = 0;
    pc.Run([&] {
        spBefore = machine.programRegisters().sp;
        CallFar(entry, 3);
        CallFar(entry, 0x0102);
        spAfter = machine.programRegisters().sp;
    });
    EXPECT_EQ(arguments, (std::vector<uint16_t>{3, 0x0102}));
    EXPECT_EQ(spAfter, spBefore);
}

TEST(MachineFarCalls, ARoutineThatLosesDsSsOrBpIsCaught) {
    MachineFixture pc;
    Machine& machine = pc.machine();
    const FarPointer entry = machine.AllocateRoutineAddress();
    machine.PlaceFarRoutine(entry, [](Registers& regs) { regs.bp = uint16_t(regs.bp + 2); });
    EXPECT_THROW(pc.Run([&] { CallFar(entry, 1); }), std::logic_error);
    // An address with no routine is a bare RETF.
    EXPECT_EQ(pc.Run([&] { CallFar(FarPointer{0x0000, 0x7000}, 1); }), 0);
}

TEST(MachineRun, AStopRequestEndsTheProgramAtItsNextOperation) {
    MachineFixture pc;
    Machine& machine = pc.machine();
    machine.vga().AddDisplayObserver([&](const DisplayFrame& frame) {
        if (frame.number == 3) machine.RequestStop(0);
    });
    bool returned = false;
    const int exitCode = pc.Run([&] {
        for (;;) PokeByte(DataSegment, 0, 1);
        returned = true;
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(returned);
    // Frame 3 is handed over once scanned, at the start of its retrace.
    const ClockTime handedOver = 3 * FrameDuration + RetraceFirstLine * LineDuration;
    EXPECT_GE(machine.Now(), handedOver);
    EXPECT_LT(machine.Now(), handedOver + Microseconds(1));
    EXPECT_FALSE(machine.StopRequested());
}

TEST(MachineScheduler, EventsRunInTimeOrderAndSameTimeEventsInSchedulingOrder) {
    Scheduler scheduler;
    std::string order;
    scheduler.At(20, EventKind::Device, [&] { order += 'c'; });
    scheduler.At(10, EventKind::Device, [&] { order += 'a'; });
    scheduler.At(10, EventKind::Interrupt, [&] { order += 'b'; });
    const Scheduler::EventId cancelled = scheduler.At(15, EventKind::Device, [&] { order += 'x'; });
    scheduler.Cancel(cancelled);
    EXPECT_EQ(scheduler.RunDue(20, false), 2);  // the interrupt waits for the flag
    EXPECT_EQ(order, "ac");
    EXPECT_EQ(scheduler.NextDeviceEventTime(), INT64_MAX);
    EXPECT_EQ(scheduler.NextEventTime(), 10);
    EXPECT_EQ(scheduler.RunDue(20, true), 1);
    EXPECT_EQ(order, "acb");
    EXPECT_FALSE(scheduler.HasPending());
}

}  // namespace
