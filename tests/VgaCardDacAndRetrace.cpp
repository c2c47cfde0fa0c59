// The VGA card through its ports and INT 10h: the DAC, the retrace in 3DAh with mode 13h
// timing, the mode sets and the display that takes one frame per refresh.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "machine/MachineCosts.h"
#include "machine/RealMode.h"
#include "machine/VgaCard.h"
#include "tests/support/MachineFixture.h"

namespace {

constexpr uint16_t DacReadIndex = 0x3C7, DacWriteIndex = 0x3C8, DacData = 0x3C9, InputStatus = 0x3DA;
constexpr ClockTime RetraceStart = RetraceFirstLine * LineDuration;

// Returns at the start of a retrace, not merely somewhere inside one. The first loop lets a
// running retrace end; without it, two calls in a row could both return within the same retrace.
// Port reads cost machine time, so the polling itself moves the clock on.
void WaitRetrace() {
    while (InPort(InputStatus) & 0x08) {
    }
    while (!(InPort(InputStatus) & 0x08)) {
    }
}

// The mode is eight bits wide, so AH becomes 0, which selects the BIOS function that sets the
// mode.
void SetMode(uint8_t mode) {
    Registers regs;
    regs.ax = mode;
    CallInterrupt(0x10, regs);
}

// Nine components written from index 254 fill entries 254 and 255 and then wrap to entry 0. Six
// reads from 255 cross the same wrap, which leaves the index at 1, the last value expected.
TEST(VgaCardDac, ReadsBackWhatWasWrittenAndAdvancesAfterThreeComponents) {
    MachineFixture pc;
    std::vector<uint8_t> read;
    pc.Run([&] {
        OutPort(DacWriteIndex, 254);
        for (uint8_t v : {1, 2, 3, 61, 62, 63, 10, 20, 30}) OutPort(DacData, v);  // 254, 255, then 0
        OutPort(DacReadIndex, 255);
        for (int i = 0; i < 6; ++i) read.push_back(InPort(DacData));
        read.push_back(InPort(DacWriteIndex));
    });
    EXPECT_EQ(read, (std::vector<uint8_t>{61, 62, 63, 10, 20, 30, 1}));
    EXPECT_EQ(pc.machine().vga().DacComponent(254, 0), 1);
    EXPECT_EQ(pc.machine().vga().DacComponent(254, 2), 3);
}

TEST(VgaCardDac, TheEntryChangesOnlyWithItsBlueAndKeepsSixBits) {
    MachineFixture pc;
    const VgaCard& vga = pc.machine().vga();
    uint8_t redBeforeBlue = 0;
    pc.Run([&] {
        OutPort(DacWriteIndex, 7);
        OutPort(DacData, 33);
        OutPort(DacData, 34);
        // Sampled between green and blue, when two of the three components have been sent but the
        // entry must still hold its old colour.
        redBeforeBlue = vga.DacComponent(7, 0);
        OutPort(DacData, 0xFF);  // only six bits reach the DAC
    });
    // No mode is set here, so the old colour is that of the default palette the machine starts
    // with.
    EXPECT_EQ(redBeforeBlue, VgaCard::DefaultPalette()[7 * 3]);
    EXPECT_EQ(vga.DacComponent(7, 0), 33);
    EXPECT_EQ(vga.DacComponent(7, 1), 34);
    EXPECT_EQ(vga.DacComponent(7, 2), 63);
}

TEST(VgaCardRetrace, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
    struct Case {
        const char* when;
        ClockTime start;         // machine time at which the wait begins
        ClockTime expectedEdge;  // the retrace start it must return at
    };
    // The last two cases start inside a retrace, on its second line and at its very first moment.
    // Both must skip the rest of it and return one whole frame later.
    const Case cases[] = {
        {"in the active display", 100 * LineDuration, RetraceStart},
        {"just before a retrace", RetraceStart - 2 * MachineCosts::PortAccess, RetraceStart},
        {"during a retrace", RetraceStart + LineDuration, FrameDuration + RetraceStart},
        {"at the very start of a retrace", FrameDuration + RetraceStart, 2 * FrameDuration + RetraceStart},
    };
    for (const Case& c : cases) {
        // The starts are absolute machine times, so each case needs a new machine whose clock has
        // not yet passed them.
        MachineFixture pc;
        Machine& machine = pc.machine();
        ClockTime returnedAt = 0;
        pc.Run([&] {
            // Spend takes a duration, so the time already used is subtracted to begin the wait
            // exactly at c.start.
            machine.Spend(c.start - machine.Now());
            WaitRetrace();
            returnedAt = machine.Now();
        });
        EXPECT_GE(returnedAt, c.expectedEdge) << c.when;
        // The bit is seen only when the port is polled, so the return may trail the edge by up to
        // two port accesses.
        EXPECT_LE(returnedAt, c.expectedEdge + 2 * MachineCosts::PortAccess) << c.when;
        EXPECT_TRUE(machine.vga().InRetrace(returnedAt)) << c.when;
    }
}

TEST(VgaCardRetrace, RefreshesAt70086HzOverManyFrames) {
    MachineFixture pc;
    Machine& machine = pc.machine();
    constexpr int Frames = 7000;
    ClockTime first = 0, last = 0;
    pc.Run([&] {
        // Aligns the measurement with a retrace edge, so that the 7000 waits that follow span 7000
        // whole frames. The polling delay at either end is then negligible over some 100 seconds.
        WaitRetrace();
        first = machine.Now();
        for (int i = 0; i < Frames; ++i) WaitRetrace();
        last = machine.Now();
    });
    const double hertz = Frames / ToSeconds(last - first);
    EXPECT_NEAR(hertz, 70.086, 0.0005);
    // 25.175 MHz / (800 x 449), and a retrace of two lines, about 64 us.
    EXPECT_NEAR(1.0 / ToSeconds(FrameDuration), 25'175'000.0 / (800 * 449), 1e-9);
    // One line is 800 pixels at 25.175 MHz, about 31.78 us, so two lines give 63.56.
    EXPECT_NEAR(ToSeconds(RetraceLines * LineDuration) * 1e6, 63.56, 0.01);
}

// The retrace is a half-open interval: its first time unit belongs to it, and the unit exactly two
// lines later does not.
TEST(VgaCardRetrace, TheStatusBitIsSetForLines412And413Only) {
    MachineFixture pc;
    const VgaCard& vga = pc.machine().vga();
    EXPECT_FALSE(vga.InRetrace(RetraceStart - 1));
    EXPECT_TRUE(vga.InRetrace(RetraceStart));
    EXPECT_TRUE(vga.InRetrace(RetraceStart + 2 * LineDuration - 1));
    EXPECT_FALSE(vga.InRetrace(RetraceStart + 2 * LineDuration));
    EXPECT_FALSE(vga.InRetrace(FrameDuration));
}

TEST(VgaCardModes, Mode13hClearsTheFrameBufferAndLoadsTheDefaultPalette) {
    MachineFixture pc;
    Machine& machine = pc.machine();
    pc.Run([] {
        // Fills the screen and changes entry 0 first, so that the zeros and the black found
        // afterwards must come from the mode set.
        StoreBytes(0xA000, 0, 64000, 0x5A);
        OutPort(DacWriteIndex, 0);
        for (int i = 0; i < 3; ++i) OutPort(DacData, 50);
        SetMode(0x13);
    });
    EXPECT_EQ(machine.vga().mode(), VideoMode::Graphics13h);
    EXPECT_EQ(machine.memory().Read8(0xA000, 0), 0);
    EXPECT_EQ(machine.memory().Read8(0xA000, 63999), 0);
    // Entries of the shared default table: black, the sixteen colours, the grey ramp, the last.
    struct Entry {
        int index;
        uint8_t red, green, blue;
    };
    const Entry entries[] = {{0, 0, 0, 0},      {1, 0, 0, 42},     {6, 42, 21, 0},  {15, 63, 63, 63},
                             {16, 0, 0, 0},     {31, 63, 63, 63},  {32, 0, 0, 63},  {100, 45, 63, 63}, {104, 0, 0, 28},
                             {248, 0, 0, 0},    {255, 0, 0, 0}};
    for (const Entry& e : entries) {
        EXPECT_EQ(machine.vga().DacComponent(e.index, 0), e.red) << "entry " << e.index;
        EXPECT_EQ(machine.vga().DacComponent(e.index, 1), e.green) << "entry " << e.index;
        EXPECT_EQ(machine.vga().DacComponent(e.index, 2), e.blue) << "entry " << e.index;
    }
    // Component i belongs to entry i / 3, with i % 3 choosing red, green or blue; 768 is 256
    // entries of three.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(machine.vga().DacComponent(i / 3, i % 3), VgaCard::DefaultPalette()[size_t(i)]);
    // The BIOS keeps the current video mode in this byte of its data area.
    EXPECT_EQ(machine.memory().Read8(BiosDataSegment, 0x49), 0x13);
}

TEST(VgaCardModes, TheDefaultPaletteIsTheStandardTable) {
    std::ifstream table(std::string(DEMO_SOURCE_DIR) + "/machine/VgaDefaultPalette.txt");
    // Stops here if the file cannot be opened, since the loop would then compare nothing.
    ASSERT_TRUE(table) << "machine/VgaDefaultPalette.txt";
    std::string line;
    int entries = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int index = 0, red = 0, green = 0, blue = 0;
        ASSERT_TRUE(fields >> index >> red >> green >> blue) << line;
        EXPECT_EQ(VgaCard::DefaultPalette()[size_t(index * 3)], red) << "entry " << index;
        EXPECT_EQ(VgaCard::DefaultPalette()[size_t(index * 3 + 1)], green) << "entry " << index;
        EXPECT_EQ(VgaCard::DefaultPalette()[size_t(index * 3 + 2)], blue) << "entry " << index;
        ++entries;
    }
    // Catches a table that ends early, which the comparisons above would not notice.
    EXPECT_EQ(entries, 256);
}

TEST(VgaCardModes, TextModeClearsTheScreenToBlankCells) {
    MachineFixture pc;
    Machine& machine = pc.machine();
    pc.Run([] {
        // Goes through graphics first, so that the text mode set has a different mode to leave.
        SetMode(0x13);
        SetMode(0x03);
    });
    EXPECT_EQ(machine.vga().mode(), VideoMode::Text);
    // Each cell is a character byte followed by an attribute byte: 0x20 is a space, 0x07 light
    // grey on black. The last of the 80 x 25 cells starts at byte 3998.
    EXPECT_EQ(machine.memory().Read16(0xB800, 0), 0x0720);
    EXPECT_EQ(machine.memory().Read16(0xB800, 2 * (80 * 25 - 1)), 0x0720);
    Registers regs;
    // Function 0Fh asks for the current mode: AL returns the mode and AH the number of columns.
    regs.ax = 0x0F00;
    pc.Run([&] { CallInterrupt(0x10, regs); });
    EXPECT_EQ(regs.al(), 0x03);
    EXPECT_EQ(regs.ah(), 80);
}

TEST(VgaCardDisplay, TakesOneFrameAtTheStartOfEachDisplayAsItStandsThen) {
    MachineFixture pc;
    Machine& machine = pc.machine();
    std::vector<DisplayFrame> frames;
    // Registered before the program runs so that frame 0 is recorded too. Each frame is copied, so
    // later drawing cannot alter what was kept.
    machine.vga().AddDisplayObserver([&](const DisplayFrame& frame) { frames.push_back(frame); });
    pc.Run([&] {
        SetMode(0x13);
        WaitRetrace();               // frame 0 was taken at time 0, in text mode
        PokeByte(0xA000, 5, 77);     // before line 0 of frame 1
        OutPort(DacWriteIndex, 77);
        for (uint8_t v : {1, 2, 3}) OutPort(DacData, v);
        WaitRetrace();               // frame 1 has been taken meanwhile
        // The second wait ends in the retrace of frame 1, after its last row was scanned, so frame
        // 1 must still show 77 at this offset.
        PokeByte(0xA000, 5, 78);
    });
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].number, 0u);
    EXPECT_EQ(frames[0].mode, VideoMode::Text);
    EXPECT_EQ(frames[1].number, 1u);
    EXPECT_EQ(frames[1].time, FrameDuration);
    EXPECT_EQ(frames[1].mode, VideoMode::Graphics13h);
    EXPECT_EQ(frames[1].pixels[5], 77);
    EXPECT_EQ(frames[1].dac[77 * 3 + 2], 3);
    // The observer was called once for each frame the card counted.
    EXPECT_EQ(machine.vga().FramesTaken(), frames.size());
}

}  // namespace
