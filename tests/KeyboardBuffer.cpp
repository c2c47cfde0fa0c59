// The BIOS keyboard buffer and INT 16h.
#include <gtest/gtest.h>

#include "machine/Keyboard.h"
#include "machine/Machine.h"
#include "machine/RealMode.h"
#include "runtime/Crt.h"
#include "tests/support/MachineFixture.h"

namespace {

// Keys enter the emulated keyboard either at once through Store or at a set machine time through
// PressAt, and leave through INT 16h, called here with the function number in AH. Program-side
// calls run inside the fixture's Run, while results are mostly checked after it returns. Function
// 01h only looks and reports an empty buffer in the zero flag, whereas 00h takes the key out.
Registers KeyboardCall(uint8_t function) {
    Registers regs;
    regs.ax = uint16_t(function << 8);
    CallInterrupt(0x16, regs);
    return regs;
}

TEST(KeyboardBuffer, AWaitingKeyStaysWaitingThroughEveryTest) {
    MachineFixture pc;
    Keyboard& keyboard = pc.machine().keyboard();
    ASSERT_TRUE(keyboard.Store(0x39, ' '));
    Registers first, second;
    bool waiting = false;
    pc.Run([&] {
        first = KeyboardCall(0x01);
        second = KeyboardCall(0x01);
        waiting = KeyWaiting();
    });
    EXPECT_FALSE(first.zero());
    // Scan code in the high byte, character in the low: 0x39 and a space (0x20) give 0x3920.
    EXPECT_EQ(first.ax, 0x3920);
    EXPECT_EQ(second.ax, 0x3920);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(keyboard.WaitingKeys(), 1);
    EXPECT_EQ(pc.machine().memory().Read16(BiosDataSegment, 0x1E), 0x3920);  // in the BIOS buffer
}

TEST(KeyboardBuffer, AnEmptyBufferSetsZfAndFunction00hRemovesKeysInOrder) {
    MachineFixture pc;
    Keyboard& keyboard = pc.machine().keyboard();
    bool emptyAtFirst = false;
    Registers a, b, after;
    pc.Run([&] {
        emptyAtFirst = KeyboardCall(0x01).zero();
        keyboard.Store(0x1E, 'a');
        keyboard.Store(0x30, 'b');
        a = KeyboardCall(0x00);
        b = KeyboardCall(0x00);
        after = KeyboardCall(0x01);
    });
    EXPECT_TRUE(emptyAtFirst);
    EXPECT_EQ(a.ax, 0x1E61);
    EXPECT_EQ(b.ax, 0x3062);
    EXPECT_TRUE(after.zero());
    EXPECT_EQ(keyboard.WaitingKeys(), 0);
}

TEST(KeyboardBuffer, HoldsFifteenKeysAndDropsTheSixteenth) {
    MachineFixture pc;
    Keyboard& keyboard = pc.machine().keyboard();
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(keyboard.Store(0x10, uint8_t('a' + i))) << i;
    // The BIOS ring has sixteen word slots, but one stays free because equal head and tail
    // pointers mean empty.
    EXPECT_FALSE(keyboard.Store(0x10, 'z'));
    EXPECT_EQ(keyboard.WaitingKeys(), 15);
}

TEST(KeyboardBuffer, AKeyPressedAtATimeArrivesThenAndWaitsForTheInterruptFlag) {
    MachineFixture pc;
    Machine& machine = pc.machine();
    machine.keyboard().PressAt(FromSeconds(0.5), 0x1C, '\r');
    ClockTime seenAt = 0;
    bool seenWhileDisabled = false;
    pc.Run([&] {
        // The empty body relies on KeyWaiting itself moving the machine's clock on; otherwise the
        // press would never fall due.
        while (!KeyWaiting()) {
        }
        seenAt = machine.Now();
    });
    EXPECT_GE(seenAt, FromSeconds(0.5));
    EXPECT_LT(seenAt, FromSeconds(0.5) + Microseconds(10));

    MachineFixture masked;
    masked.machine().keyboard().PressAt(Microseconds(5), 0x1C, '\r');
    masked.Run([&] {
        DisableInterrupts();
        // At 0.1 us a store this spends about 100 us, well past the press due at 5 us.
        for (int i = 0; i < 1000; ++i) PokeByte(0x3000, 0, 0);
        seenWhileDisabled = masked.machine().keyboard().WaitingKeys() > 0;
        EnableInterrupts();
    });
    EXPECT_FALSE(seenWhileDisabled);
    EXPECT_EQ(masked.machine().keyboard().WaitingKeys(), 1);
}

}  // namespace
