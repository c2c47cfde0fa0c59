// Memory through segment:offset, the ROM and its font, the BIOS data area and the port bus.
#include <gtest/gtest.h>

#include <set>

#include "machine/Dos.h"
#include "machine/Machine.h"
#include "machine/RealMode.h"
#include "tests/support/MachineFixture.h"

namespace {

// A segment counts 16-byte steps, so 1234:0010 and 1235:0000 are both linear 12350h. FFFF:0010
// would be 100000h, one past the last address, and comes out as 0.
TEST(MachineMemory, SegmentAndOffsetMeetAtTheSameLinearAddress) {
    MachineFixture pc;
    Memory& memory = pc.machine().memory();
    memory.Write8(0x1234, 0x0010, 0xAB);
    EXPECT_EQ(memory.Read8(0x1235, 0x0000), 0xAB);
    EXPECT_EQ(LinearAddress(0xFFFF, 0x0010), 0x00000u);  // no A20: 1 MiB wraps
}

TEST(MachineMemory, OffsetsWrapInsideTheirSegment) {
    MachineFixture pc;
    Memory& memory = pc.machine().memory();
    memory.Write16(0x3000, 0xFFFF, 0x1234);  // low byte at 3000:FFFF, high byte at 3000:0000
    EXPECT_EQ(memory.Read8(0x3000, 0xFFFF), 0x34);
    EXPECT_EQ(memory.Read8(0x3000, 0x0000), 0x12);
    // Linear 40000h is where the high byte would land if the offset carried on past the segment
    // instead of wrapping.
    EXPECT_EQ(memory.Read8(0x4000, 0x0000), 0x00);
    EXPECT_EQ(memory.Read16(0x3000, 0xFFFF), 0x1234);

    // A block move that runs past FFFFh goes on at offset 0 of the same segment.
    pc.Run([] {
        for (uint16_t i = 0; i < 8; ++i) PokeByte(0x5000, i, uint8_t(i + 1));
        // Four bytes fit at FFFCh to FFFFh, so values 1 to 4 go there and 5 to 8 go to offsets 0
        // to 3. Segment 7000h, next in linear memory, must stay untouched.
        MoveBytes(0x5000, 0x0000, 0x6000, 0xFFFC, 8);
    });
    EXPECT_EQ(memory.Read8(0x6000, 0xFFFF), 4);
    EXPECT_EQ(memory.Read8(0x6000, 0x0000), 5);
    EXPECT_EQ(memory.Read8(0x6000, 0x0003), 8);
    EXPECT_EQ(memory.Read8(0x7000, 0x0000), 0);
}

// Tries a single write into the font and a block fill at the start of the ROM, since both ways of
// writing have to leave it alone. The glyph byte is read beforehand to compare with.
TEST(MachineMemory, TheRomIgnoresTheProgramsWrites) {
    MachineFixture pc;
    const uint8_t before = pc.machine().memory().Read8(RomSegment, RomFontOffset + 8 * 'A');
    pc.Run([] {
        PokeByte(RomSegment, RomFontOffset + 8 * 'A', 0x55);
        StoreBytes(RomSegment, 0x0000, 16, 0xEE);
    });
    EXPECT_EQ(pc.machine().memory().Read8(RomSegment, RomFontOffset + 8 * 'A'), before);
    EXPECT_EQ(pc.machine().memory().Read8(RomSegment, 0x0000), 0);
}

TEST(MachineRom, FontHasADistinctGlyphForEveryPrintableCodeAndBitZeroClear) {
    MachineFixture pc;
    const Memory& memory = pc.machine().memory();
    std::set<uint64_t> shapes;
    for (int code = 0; code < 128; ++code) {
        uint64_t shape = 0;
        for (int row = 0; row < 8; ++row) {
            const uint8_t bits = memory.Read8(RomSegment, uint16_t(RomFontOffset + code * 8 + row));
            EXPECT_EQ(bits & 0x01, 0) << "code " << code << " row " << row;
            // Packs the eight rows into one 64-bit number with the top row in the highest byte, so
            // two glyphs are equal exactly when their numbers are.
            shape = shape << 8 | bits;
        }
        if (code == 0x20) {
            EXPECT_EQ(shape, 0u) << "space";
        }
        // Codes 21h to 7Eh must be visible and differ from one another; insert reports false for a
        // shape already in the set. Control codes and 7Fh are held just to the clear bit 0, the
        // rightmost column.
        if (code > 0x20 && code < 0x7F) {
            EXPECT_NE(shape, 0u) << "code " << code;
            EXPECT_TRUE(shapes.insert(shape).second) << "code " << code << " looks like another";
        }
    }
    // 'I': a centred upright with serifs, top row first, bit 7 leftmost.
    const uint8_t letterI[8] = {0x78, 0x30, 0x30, 0x30, 0x30, 0x30, 0x78, 0x00};
    for (int row = 0; row < 8; ++row) EXPECT_EQ(memory.Read8(RomSegment, uint16_t(RomFontOffset + 'I' * 8 + row)), letterI[row]);
}

TEST(MachineRom, WhatFollowsTheFontIsTheUsualRomTail) {
    MachineFixture pc;
    const Memory& memory = pc.machine().memory();
    EXPECT_EQ(memory.Read8(RomSegment, 0xFFF0), 0xEA);  // the reset jump
    // The date starts at FFF5h, so its first slash is two bytes on.
    EXPECT_EQ(memory.Read8(RomSegment, 0xFFF7), '/');   // in the BIOS date mm/dd/yy
    EXPECT_EQ(memory.Read8(RomSegment, 0xFFFE), 0xFC);  // model byte
}

TEST(MachineBiosData, KeyboardBufferAndMemorySizeAreWhereProgramsLookForThem) {
    MachineFixture pc;
    const Memory& memory = pc.machine().memory();
    // Head and tail hold offsets within this segment. Both point at the first slot, 1Eh, and being
    // equal they mean that no key is waiting.
    EXPECT_EQ(memory.Read16(BiosDataSegment, 0x1A), 0x1E);  // head
    EXPECT_EQ(memory.Read16(BiosDataSegment, 0x1C), 0x1E);  // tail: empty
    EXPECT_EQ(memory.Read16(BiosDataSegment, 0x13), 640);
    Registers regs;
    pc.Run([&] { CallInterrupt(0x12, regs); });
    EXPECT_EQ(regs.ax, 640);
}

TEST(MachinePorts, UnclaimedPortsReadFFhAndClaimedOnesReachTheirDevice) {
    MachineFixture pc;
    uint8_t written = 0;
    // The handler pairs a read function with a write function. The write one captures a local by
    // reference, so that variable has to outlive the port accesses below.
    pc.machine().ports().Claim(0x0300, PortHandler{[] { return uint8_t(0x42); }, [&](uint8_t v) { written = v; }});
    uint8_t unclaimed = 0, claimed = 0;
    pc.Run([&] {
        unclaimed = InPort(0x0278);
        OutPort(0x0278, 0x12);  // dropped
        claimed = InPort(0x0300);
        OutPort(0x0300, 0x99);
    });
    EXPECT_EQ(unclaimed, 0xFF);
    EXPECT_EQ(claimed, 0x42);
    EXPECT_EQ(written, 0x99);
}

}  // namespace
