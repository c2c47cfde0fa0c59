// A machine reset between two programs is as good as a new one: nothing the first program or
// its host left (memory, open files, a palette, a key, a pending event, a hooked vector, the
// clock) reaches the second, and the second runs exactly as on a fresh machine. Block writes
// into memory store what single writes would, the ROM and segment wrap included.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "machine/Dos.h"
#include "machine/Keyboard.h"
#include "machine/Machine.h"
#include "machine/RealMode.h"
#include "machine/VgaCard.h"

namespace {

namespace fs = std::filesystem;

// What the second program sees and does: the clock, the vector table, a key test, a read of
// the first bytes of a file, the DAC, and the time it takes to wait for a retrace.
struct Seen {
    ClockTime startedAt = -1, endedAt = -1;
    uint16_t vector2F[2] = {};
    bool keyWaiting = true;
    uint8_t dac = 0;
    uint8_t heapByte = 0xEE;
    int openFiles = -1;
    bool operator==(const Seen&) const = default;
};

Seen RunSecond(Machine& machine) {
    Seen seen;
    const int code = machine.RunProgram([&] {
        seen.startedAt = Machine::Current().Now();
        seen.vector2F[0] = PeekWord(0, 0x2F * 4);
        seen.vector2F[1] = PeekWord(0, 0x2F * 4 + 2);
        Registers keys;
        keys.setAh(0x01);
        CallInterrupt(0x16, keys);
        seen.keyWaiting = !keys.zero();
        OutPort(0x3C7, 7);
        seen.dac = InPort(0x3C9);
        seen.heapByte = PeekByte(0x3000, 0x0100);
        while ((InPort(0x3DA) & 0x08) == 0) {}
        seen.endedAt = Machine::Current().Now();
    });
    EXPECT_EQ(code, 0);
    seen.openFiles = machine.dos().OpenFiles();
    return seen;
}

TEST(MachineReset, TheNextProgramRunsAsOnANewMachine) {
    const fs::path folder = fs::temp_directory_path() / "machine-reset";
    fs::create_directories(folder);
    std::ofstream(folder / "a.txt") << "abc";
    MachineConfig config;
    config.currentDirectory = folder.string();
    config.consoleOutput = [](const std::string&) {};

    // Machines are large (their memory): on the heap, not the stack.
    auto freshMachine = std::make_unique<Machine>(config);
    Machine& fresh = *freshMachine;
    const Seen expected = RunSecond(fresh);

    auto usedMachine = std::make_unique<Machine>(config);
    Machine& used = *usedMachine;
    used.keyboard().PressAt(FromSeconds(100), 0x39, ' ');  // still pending at the reset
    used.RunProgram([] {
        PokeByte(0x3000, 0x0100, 0x55);
        PokeWord(0, 0x2F * 4, 0x1234);  // a hooked vector
        OutPort(0x3C8, 7);
        for (int i = 0; i < 3; ++i) OutPort(0x3C9, 63);
        Registers open;
        open.ax = 0x3D00;
        open.ds = Dos::ProgramSegment;
        open.dx = 0;
        const char name[] = "a.txt";
        for (uint16_t i = 0; i < sizeof name; ++i) PokeByte(Dos::ProgramSegment, i, uint8_t(name[i]));
        CallInterrupt(0x21, open);  // left open
        for (int frame = 0; frame < 3; ++frame) {
            while ((InPort(0x3DA) & 0x08) == 0) {}
            while ((InPort(0x3DA) & 0x08) != 0) {}
        }
        Registers exit;
        exit.ax = 0x4C03;
        CallInterrupt(0x21, exit);
    });
    ASSERT_EQ(used.dos().OpenFiles(), 1);
    ASSERT_GT(used.Now(), 0);
    int framesSeen = 0;
    used.vga().AddDisplayObserver([&](const DisplayFrame&) { ++framesSeen; });

    used.Reset();
    EXPECT_EQ(used.Now(), 0);
    EXPECT_EQ(std::memcmp(used.memory().Linear(0), fresh.memory().Linear(0), 0xF0000), 0)
        << "the memory below the ROM differs from a new machine's";
    const Seen seen = RunSecond(used);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(seen.heapByte, 0);
    EXPECT_EQ(framesSeen, 0) << "an observer of the old display was called";
    fs::remove_all(folder);
}

TEST(MachineReset, BlockWritesStoreWhatSingleWritesWould) {
    struct Case {
        uint16_t segment, offset;
        size_t length;
    };
    const Case cases[] = {
        {0x2000, 0x0000, 300},   // plain
        {0x2000, 0xFF00, 600},   // wraps inside the segment
        {0xEFFF, 0x0000, 64},    // runs into the ROM, which keeps its bytes
        {0xF000, 0xFA6E, 16},    // all ROM
    };
    for (const Case& c : cases) {
        auto oneMachine = std::make_unique<Machine>(), otherMachine = std::make_unique<Machine>();
        Machine &one = *oneMachine, &other = *otherMachine;
        std::vector<uint8_t> data(c.length);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 1);
        one.memory().WriteBytes(c.segment, c.offset, data.data(), data.size());
        for (size_t i = 0; i < data.size(); ++i) other.memory().Write8(c.segment, uint16_t(c.offset + i), data[i]);
        EXPECT_EQ(std::memcmp(one.memory().Linear(0), other.memory().Linear(0), MemorySize), 0)
            << c.segment << ":" << c.offset << " + " << c.length;
    }
}

}  // namespace
