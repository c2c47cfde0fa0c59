// The DAC through its ports, the mode sets, the retrace wait, the three fades and the
// low-memory stop, on the machine's VGA card.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "machine/Machine.h"
#include "machine/VgaCard.h"
#include "vga/VgaGraphics.h"

namespace {

// Most tests here run a short program on a machine built for that test, then inspect what it left
// behind: DAC components, video mode, screen memory or console text. Run hands back the program's
// exit code, so a test first makes sure the program got through before trusting the state.
// Palettes are 768 bytes, red, green, blue for entries 0 to 255; they go in through PutBuffer
// before the run and come out through Dac after it. Fades and waits are timed by the machine's own
// clock and counted in retrace starts.
constexpr FarPointer Buffer{0x0010, 0x3000};  // a palette buffer at an offset other than 0

class VgaPalette : public ::testing::Test {
protected:
    void SetUp() override {
        MachineConfig config;
        config.consoleOutput = [this](const std::string& text) { console_ += text; };
        machine_ = std::make_unique<Machine>(config);
        ResetVgaGlobals();
    }

    int Run(const std::function<void()>& program) { return machine_->RunProgram(program); }

    std::array<uint8_t, 768> Dac() const {
        std::array<uint8_t, 768> dac{};
        // Index 767 is entry 255, component 2, the blue of the last entry.
        for (int i = 0; i < 768; ++i) dac[i] = machine_->vga().DacComponent(i / 3, i % 3);
        return dac;
    }

    void PutBuffer(const std::array<uint8_t, 768>& palette) {
        // The last byte lies at offset 0x3000 + 767 = 0x32FF, so the 16-bit offset does not wrap.
        for (int i = 0; i < 768; ++i) machine_->memory().Write8(Buffer.segment, uint16_t(Buffer.offset + i), palette[i]);
    }

    // Retrace starts with before < start <= after.
    static int64_t RetraceStartsBetween(ClockTime before, ClockTime after) {
        auto startsUpTo = [](ClockTime t) {
            // A start at exactly t counts. Times before the first start need their own case:
            // integer division rounds towards zero, so one unit too early would otherwise give 0 +
            // 1 = 1.
            const ClockTime sinceFirst = t - RetraceFirstLine * LineDuration;
            return sinceFirst < 0 ? 0 : sinceFirst / FrameDuration + 1;
        };
        return startsUpTo(after) - startsUpTo(before);
    }

    static std::array<uint8_t, 768> Pattern() {
        std::array<uint8_t, 768> palette{};
        // Neighbouring components differ, so swapped colours or a shifted entry show up: entry 0
        // is 0, 37, 10 and entry 1 is 48, 21, 58. The two lines below pin the ends to the limits
        // of the 6-bit range.
        for (int i = 0; i < 768; ++i) palette[i] = uint8_t((i * 37 + i / 3) % 64);
        palette[0] = 0;
        palette[767] = 63;
        return palette;
    }

    std::unique_ptr<Machine> machine_;
    std::string console_;
};

TEST_F(VgaPalette, DacEntriesReadBackAsWritten) {
    struct Entry { uint8_t index, red, green, blue; };
    const Entry entries[] = {{0, 1, 2, 3}, {9, 0, 0, 0}, {128, 63, 0, 31}, {255, 63, 63, 63}};
    for (const Entry& e : entries) {
        DacColour read;
        ASSERT_EQ(Run([&] { SetDacEntry(e.index, e.red, e.green, e.blue); GetDacEntry(e.index); read = LastColour; }), 0);
        // The card is asked directly as well as through GetDacEntry, since a colour order swapped
        // in both writing and reading would cancel out in LastColour alone.
        EXPECT_EQ(machine_->vga().DacComponent(e.index, 0), e.red);
        EXPECT_EQ(machine_->vga().DacComponent(e.index, 1), e.green);
        EXPECT_EQ(machine_->vga().DacComponent(e.index, 2), e.blue);
        EXPECT_EQ(read.red, e.red);
        EXPECT_EQ(read.green, e.green);
        EXPECT_EQ(read.blue, e.blue);
    }
}

TEST_F(VgaPalette, SetDacPaletteProgramsAllEntriesFromTheBuffer) {
    PutBuffer(Pattern());
    ASSERT_EQ(Run([] { SetDacPalette(Buffer); }), 0);
    EXPECT_EQ(Dac(), Pattern());
}

TEST_F(VgaPalette, ModeSetsSwitchAndMode13hClearsAndLoadsTheDefaultPalette) {
    // Screen and entry 0 start out non-zero, so the clearing and the palette load both have
    // something to change.
    machine_->memory().Fill(0xA000, 0, 64000, 0x55);
    ASSERT_EQ(Run([] { SetDacEntry(0, 63, 63, 63); SetMode13h(); }), 0);
    EXPECT_EQ(machine_->vga().mode(), VideoMode::Graphics13h);
    EXPECT_EQ(Dac(), VgaCard::DefaultPalette());
    int lit = 0;
    for (uint32_t a = 0xA0000; a < 0xA0000 + 64000; ++a) lit += *machine_->memory().Linear(a) != 0;
    EXPECT_EQ(lit, 0);
    ASSERT_EQ(Run([] { SetTextMode(); }), 0);
    EXPECT_EQ(machine_->vga().mode(), VideoMode::Text);
}

TEST_F(VgaPalette, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
    ClockTime first = 0, second = 0;
    ASSERT_EQ(Run([&] {
        WaitRetrace();
        first = machine_->Now();
        WaitRetrace();  // called during that retrace: waits for the next one
        second = machine_->Now();
    }), 0);
    EXPECT_TRUE(machine_->vga().InRetrace(first));
    // A start within the last 20 microseconds shows that the wait returned promptly, not merely
    // somewhere inside the retrace.
    EXPECT_EQ(RetraceStartsBetween(first - Microseconds(20), first), 1) << "not at the start of a retrace";
    EXPECT_EQ(RetraceStartsBetween(first, second), 1);
    EXPECT_LT(second - first, FrameDuration + Microseconds(20));
}

TEST_F(VgaPalette, FadeToBlackTakesSixtyFourRetracesAndEndsAllBlack) {
    ClockTime before = 0, after = 0;
    ASSERT_EQ(Run([&] {
        SetMode13h();
        SetDacEntry(200, 63, 63, 63);  // the farthest from black: needs every one of the steps
        // Taken after the mode set and the DAC write, so that only the fade's own retraces are
        // counted.
        before = machine_->Now();
        FadeToBlack();
        after = machine_->Now();
    }), 0);
    EXPECT_EQ(Dac(), (std::array<uint8_t, 768>{}));
    EXPECT_EQ(RetraceStartsBetween(before, after), 64);
}

TEST_F(VgaPalette, FadeToWhiteEndsAllWhite) {
    // Entry 3 is white from the outset and must stay at 63 through the whole fade.
    ASSERT_EQ(Run([] { SetMode13h(); SetDacEntry(3, 63, 63, 63); FadeToWhite(); }), 0);
    std::array<uint8_t, 768> white;
    white.fill(63);
    EXPECT_EQ(Dac(), white);
    EXPECT_EQ(LastColour.red, 63);  // entry 255, as last written
}

TEST_F(VgaPalette, FadeToPaletteAfterFadeToWhiteLandsOnItsTarget) {
    PutBuffer(Pattern());
    // The fade only lowers components, so it reaches an arbitrary target only from a start at or
    // above it everywhere; white, at 63, is such a start.
    ASSERT_EQ(Run([] { SetMode13h(); FadeToWhite(); FadeToPalette(Buffer); }), 0);
    EXPECT_EQ(Dac(), Pattern());
}

TEST_F(VgaPalette, FadeToPaletteAfterFadeToBlackChangesNothing) {
    PutBuffer(Pattern());
    ASSERT_EQ(Run([] { SetMode13h(); FadeToBlack(); FadeToPalette(Buffer); }), 0);
    EXPECT_EQ(Dac(), (std::array<uint8_t, 768>{}));
}

TEST_F(VgaPalette, FadeToPaletteOnlyLowersComponents) {
    std::array<uint8_t, 768> target{};
    target.fill(30);
    PutBuffer(target);
    ASSERT_EQ(Run([] {
        SetMode13h();
        SetDacEntry(1, 10, 30, 63);  // below, at and above the target
        FadeToPalette(Buffer);
    }), 0);
    EXPECT_EQ(machine_->vga().DacComponent(1, 0), 10);
    EXPECT_EQ(machine_->vga().DacComponent(1, 1), 30);
    EXPECT_EQ(machine_->vga().DacComponent(1, 2), 30);
}

TEST_F(VgaPalette, ReportLowMemoryEndsInTextModeWithItsLine) {
    // Mode 13h comes first so that the return to text mode is a visible change.
    EXPECT_EQ(Run([] { SetMode13h(); ReportLowMemory(); }), 1);
    EXPECT_EQ(machine_->vga().mode(), VideoMode::Text);
    EXPECT_EQ(console_, "Memoria base insuficiente\r\n");
}

}  // namespace
