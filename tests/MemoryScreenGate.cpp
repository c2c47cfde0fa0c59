// Memory's screen checkpoint: every way of writing memory tells the gate before it changes a byte
// of the displayed frame buffer (A0000h..AF9FFh), and no write elsewhere does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "machine/Memory.h"

namespace {

// Counts the calls and notes whether the screen's bytes were all as before at the first: the
// card scans what is due at that call, and nothing moves the clock inside one write.
class RecordingGate : public ScreenWriteGate {
public:
    explicit RecordingGate(const Memory& memory) : memory_(memory) {}
    void BeforeScreenWrite() override {
        if (calls++ > 0) return;
        for (uint32_t a = ScreenFirst; a < ScreenFirst + ScreenBytes; ++a) screenUntouchedAtFirstCall &= *memory_.Linear(a) == 0;
    }
    int calls = 0;
    bool screenUntouchedAtFirstCall = true;

private:
    const Memory& memory_;
};

struct WriteCase {
    const char* what;
    std::function<void(Memory&)> write;
    bool reachesScreen;
};

TEST(MemoryScreenGate, EveryWriteIntoTheScreenPassesTheGateFirstAndNoOtherDoes) {
    static const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<WriteCase> cases = {
        {"Write8 at A000:0000", [](Memory& m) { m.Write8(0xA000, 0x0000, 1); }, true},
        {"Write8 at the last displayed byte, AF9FFh", [](Memory& m) { m.Write8(0xAF9F, 0x000F, 1); }, true},
        {"Write8 just past it, AFA00h", [](Memory& m) { m.Write8(0xAFA0, 0x0000, 1); }, false},
        {"Write8 just below, 9FFFFh", [](Memory& m) { m.Write8(0x9FFF, 0x000F, 1); }, false},
        {"Write16 across 9FFFFh into A0000h", [](Memory& m) { m.Write16(0x9FFF, 0x000F, 0x0101); }, true},
        {"Write32 from 9FFFDh", [](Memory& m) { m.Write32(0x9FFF, 0x000D, 0x01010101); }, true},
        {"WriteFarPointer into the screen", [](Memory& m) { m.WriteFarPointer(0xA000, 100, FarPointer{1, 1}); }, true},
        {"WriteBytes from 9FFFCh", [](Memory& m) { m.WriteBytes(0x9FFF, 0x000C, bytes, 8); }, true},
        {"WriteBytes that wraps back to 9000:0000", [](Memory& m) { m.WriteBytes(0x9000, 0xFFFC, bytes, 8); }, false},
        {"Fill of the whole segment A000h", [](Memory& m) { m.Fill(0xA000, 0, 0x10000, 1); }, true},
        {"Fill that ends at 9FFFFh", [](Memory& m) { m.Fill(0x9000, 0xFFF0, 16, 1); }, false},
        {"Fill that wraps inside segment 9001h into A0000h",
         [](Memory& m) { m.Fill(0x9001, 0xFFF8, 16, 1); }, true},
        {"Fill above the screen, in AFA0h", [](Memory& m) { m.Fill(0xAFA0, 0, 0x600, 1); }, false},
        {"Copy into the screen", [](Memory& m) { m.Copy(0x2000, 0, 0xA000, 320, 64); }, true},
        {"Copy out of the screen", [](Memory& m) { m.Copy(0xA000, 0, 0x2000, 0, 64); }, false},
        {"Copy from A0008h on, wrapping inside segment 9001h", [](Memory& m) { m.Copy(0x2000, 0, 0x9001, 0xFFF8, 16); }, true},
    };
    for (const WriteCase& c : cases) {
        auto memory = std::make_unique<Memory>();
        memory->Fill(0x2000, 0, 0x10000, 1);  // a source that differs from the screen's zeros
        RecordingGate gate(*memory);
        memory->SetScreenGate(&gate);
        c.write(*memory);
        EXPECT_EQ(gate.calls > 0, c.reachesScreen) << c.what;
        EXPECT_TRUE(gate.screenUntouchedAtFirstCall) << c.what << ": told after a byte had changed";
        bool screenChanged = false;
        for (uint32_t a = ScreenFirst; a < ScreenFirst + ScreenBytes; ++a) screenChanged |= *memory->Linear(a) != 0;
        EXPECT_EQ(screenChanged, c.reachesScreen) << c.what;
    }
}

TEST(MemoryScreenGate, WithoutAGateWritesStillLand) {
    auto memory = std::make_unique<Memory>();
    memory->Write8(0xA000, 5, 7);
    memory->Fill(0xA000, 10, 4, 9);
    EXPECT_EQ(memory->Read8(0xA000, 5), 7);
    EXPECT_EQ(memory->Read32(0xA000, 10), 0x09090909u);
}

}  // namespace
