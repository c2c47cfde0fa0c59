// The DAC routines as the card sees them, port by port: the palette writes the index before
// every entry (a card whose index does not advance on its own gets every entry right), the fade
// to black waits for the retrace before each step (so every step lands in a retrace), and the
// fade to white writes every entry back in every step, already white or not.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "machine/Machine.h"
#include "machine/VgaCard.h"
#include "vga/VgaGraphics.h"

namespace {

struct PortAccess {
    uint16_t port;
    bool write;
    uint8_t value;
};

class VgaPortSequence : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = std::make_unique<Machine>();
        ResetVgaGlobals();
    }
    std::vector<PortAccess> Run(const std::function<void()>& program) {
        std::vector<PortAccess> log;
        machine_->ports().SetObserver([&](uint16_t port, bool write, uint8_t value) { log.push_back({port, write, value}); });
        machine_->RunProgram(program);
        machine_->ports().SetObserver({});
        return log;
    }
    std::unique_ptr<Machine> machine_;
};

TEST_F(VgaPortSequence, SetDacPaletteWritesTheIndexBeforeEveryEntry) {
    const std::vector<PortAccess> log = Run([] { SetDacPalette(FarPointer{0, 0x3000}); });
    ASSERT_EQ(log.size(), 256u * 4);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(log[size_t(4 * i)].port, 0x3C8) << "entry " << i;
        EXPECT_EQ(log[size_t(4 * i)].value, i);
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(log[size_t(4 * i + c)].port, 0x3C9);
    }
}

// Each step: the retrace wait's reads of 3DAh, then the 256 entries; never entries first.
TEST_F(VgaPortSequence, FadeToBlackWaitsForTheRetraceBeforeEachStep) {
    const std::vector<PortAccess> log = Run([] { FadeToBlack(); });
    int steps = 0;
    bool waitedSinceLastStep = false;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].port == 0x3DA) waitedSinceLastStep = true;
        if (log[i].write && log[i].port == 0x3C7 && log[i].value == 0) {  // entry 0 read back: a step begins
            EXPECT_TRUE(waitedSinceLastStep) << "step " << steps << " began without a retrace wait";
            waitedSinceLastStep = false;
            ++steps;
        }
    }
    EXPECT_EQ(steps, 64);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().port, 0x3DA) << "a retrace wait after the last step";
}

TEST_F(VgaPortSequence, FadeToWhiteWritesEveryEntryInEveryStep) {
    // Every entry white but one, so that a fade that skips white entries writes one a step.
    machine_->RunProgram([] {
        for (int i = 0; i < 256; ++i) SetDacEntry(uint8_t(i), 63, 63, 63);
        SetDacEntry(5, 0, 0, 0);
    });
    const std::vector<PortAccess> log = Run([] { FadeToWhite(); });
    size_t indexWrites = 0;
    for (const PortAccess& a : log) indexWrites += a.write && a.port == 0x3C8;
    EXPECT_EQ(indexWrites, 64u * 256);
}

}  // namespace
