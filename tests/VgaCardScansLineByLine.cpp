// The display scans each frame line by line: a row shows the frame buffer and the DAC as they
// stand when its first line begins, so a DAC write or a page copy during the active display
// shows in bands, as on the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "host/core/FrameColours.h"
#include "machine/Machine.h"
#include "machine/MachineCosts.h"
#include "machine/RealMode.h"
#include "machine/VgaCard.h"
#include "tests/support/MachineFixture.h"

namespace {

constexpr uint16_t DacWriteIndex = 0x3C8, DacData = 0x3C9;
constexpr ClockTime RowDuration = 2 * LineDuration;  // a mode 13h row is two lines
constexpr ClockTime Frame2 = 2 * FrameDuration;     // line 0 of the frame each test looks at

void SetMode13h() {
    Registers regs;
    regs.ax = 0x13;
    CallInterrupt(0x10, regs);
}

void SpendUntil(ClockTime when) {
    Machine& machine = Machine::Current();
    ASSERT_LE(machine.Now(), when);
    machine.Spend(when - machine.Now());
}

// Sets DAC entry `entry` so that its blue (the component that changes it) arrives at `when`.
void SetEntryAt(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue, ClockTime when) {
    OutPort(DacWriteIndex, entry);
    OutPort(DacData, red);
    OutPort(DacData, green);
    SpendUntil(when - MachineCosts::PortAccess);
    OutPort(DacData, blue);
    ASSERT_EQ(Machine::Current().Now(), when);
}

class Display {
public:
    explicit Display(Machine& machine) {
        machine.vga().AddDisplayObserver([this](const DisplayFrame& frame) { frames_.push_back(frame); });
    }
    const DisplayFrame& At(ClockTime lineZero) const {
        for (const DisplayFrame& frame : frames_)
            if (frame.time == lineZero) return frame;
        ADD_FAILURE() << "no frame at " << lineZero;
        static const DisplayFrame none;
        return none;
    }

private:
    std::vector<DisplayFrame> frames_;
};

TEST(VgaCardScansLineByLine, ADacWriteShowsFromTheFirstRowScannedAfterIt) {
    struct Case {
        const char* when;
        ClockTime blueAt;    // from line 0
        int firstNewRow;     // 200: the whole frame has the old colour
    };
    const Case cases[] = {
        {"as row 50 begins (the row is taken first)", 50 * RowDuration, 51},
        {"one unit after row 50 began", 50 * RowDuration + 1, 51},
        {"one unit before row 50", 50 * RowDuration - 1, 50},
        {"on line 101, the second line of row 50", 101 * LineDuration, 51},
        {"after the last row (line 399)", 399 * LineDuration, 200},
    };
    for (const Case& c : cases) {
        MachineFixture pc;
        Display display(pc.machine());
        pc.Run([&] {
            SetMode13h();
            StoreBytes(0xA000, 0, 64000, 9);
            SetEntryAt(9, 10, 20, 30, Frame2 - 100 * LineDuration);  // in the blank before: the old colour
            SetEntryAt(9, 40, 50, 60, Frame2 + c.blueAt);
            SpendUntil(Frame2 + FrameDuration + LineDuration);
        });
        const DisplayFrame& frame = display.At(Frame2);
        EXPECT_EQ(frame.OnePalette(), c.firstNewRow == 200) << c.when;
        std::vector<uint8_t> rgb(64000 * 3);
        FrameToRgb(frame, rgb.data());
        for (int row = 0; row < DisplayRows; ++row) {
            const uint8_t blue = frame.RowDac(row)[9 * 3 + 2];
            ASSERT_EQ(blue, row < c.firstNewRow ? 30 : 60) << c.when << ", row " << row;
            ASSERT_EQ(rgb[size_t(row) * 960 + 2], DacComponentTo8Bits(blue)) << c.when << ", row " << row;
        }
        // The next frame begins with the DAC as it stands.
        EXPECT_TRUE(display.At(Frame2 + FrameDuration).OnePalette()) << c.when;
        EXPECT_EQ(display.At(Frame2 + FrameDuration).dac[9 * 3 + 2], 60) << c.when;
    }
}

TEST(VgaCardScansLineByLine, AFadeAcrossTheDisplayGivesABandPerRowItSpans) {
    // All 256 entries set to white from line 100 (row 50) on, four OUTs of a microsecond each:
    // entry e turns white (4e + 4) us later, and row 50 + n begins n * 63.6 us later. So row 51
    // shows entries 0-14 white, row 66 entries 0-253, row 67 all of them: 17 palettes after
    // the first, one a row.
    MachineFixture pc;
    Display display(pc.machine());
    pc.Run([&] {
        SetMode13h();
        SpendUntil(Frame2 + 100 * LineDuration);
        for (int entry = 0; entry < 256; ++entry) {
            OutPort(DacWriteIndex, uint8_t(entry));
            for (int c = 0; c < 3; ++c) OutPort(DacData, 63);
        }
        SpendUntil(Frame2 + FrameDuration);
    });
    const DisplayFrame& frame = display.At(Frame2);
    const auto whiteEntries = [&](int row) {
        int white = 0;
        for (int entry = 0; entry < 256; ++entry)
            white += frame.RowDac(row)[size_t(entry) * 3] == 63 && frame.RowDac(row)[size_t(entry) * 3 + 2] == 63 &&
                     frame.RowDac(row)[size_t(entry) * 3 + 1] == 63;
        return white;
    };
    const auto whiteUpTo = [&](int row, int lastWhite) {
        for (int i = 0; i < 768; ++i)
            if (frame.RowDac(row)[size_t(i)] != (i / 3 <= lastWhite ? 63 : VgaCard::DefaultPalette()[size_t(i)])) return false;
        return true;
    };
    for (int row = 0; row <= 50; ++row) ASSERT_EQ(frame.RowDac(row), VgaCard::DefaultPalette()) << "row " << row;
    EXPECT_TRUE(whiteUpTo(51, 14));
    EXPECT_TRUE(whiteUpTo(66, 253));
    for (int row = 52; row <= 66; ++row) {
        EXPECT_GT(whiteEntries(row), whiteEntries(row - 1)) << "row " << row;
        EXPECT_LT(whiteEntries(row), 256) << "row " << row;
    }
    for (int row = 67; row < DisplayRows; ++row) ASSERT_EQ(whiteEntries(row), 256) << "row " << row;
    EXPECT_EQ(frame.laterDacs.size(), 17u);
}

// A 64000-byte page copy (REP MOVSD) into the frame buffer, started at `start` from line 0 of
// the frame looked at: unit k of 4 bytes is stored at start + (k + 1) * MoveDoubleWord, and a
// row shows what is stored before its first line begins.
struct PageCopyRun {
    explicit PageCopyRun(ClockTime start) {
        pc.Run([&] {
            SetMode13h();
            StoreBytes(0xA000, 0, 64000, 0x22);  // the old page on the screen
            StoreBytes(0x2000, 0, 64000, 0x11);  // the new one
            SpendUntil(Frame2 + start);
            MoveDoubleWords(0x2000, 0, 0xA000, 0, 16000);
            SpendUntil(Frame2 + FrameDuration + LineDuration);
        });
    }
    MachineFixture pc;
    Display display{pc.machine()};
};

TEST(VgaCardScansLineByLine, APageCopyTheBeamMeetsShowsEachRowAsCopiedByItsTime) {
    struct Case {
        const char* when;
        ClockTime start;
        int firstNewRow;  // rows above it show the old page, rows from it the new
    };
    // The copy stores 16 rows in the time the beam scans one. Started as row 50 begins, it
    // has stored rows 0-47 when row 53 begins and rows 0-63 when row 54 does: it overtakes the
    // beam between the two. Started one line before line 0, it is ahead of the beam throughout.
    const Case cases[] = {
        {"as row 50 begins", 50 * RowDuration, 54},
        {"a line before line 0", -LineDuration, 0},
        {"as row 190 begins (it stays behind the beam)", 190 * RowDuration, 200},
    };
    for (const Case& c : cases) {
        PageCopyRun run(c.start);
        const DisplayFrame& frame = run.display.At(Frame2);
        const DisplayFrame* next = &run.display.At(Frame2 + FrameDuration);
        for (int row = 0; row < DisplayRows; ++row) {
            const uint8_t expected = row < c.firstNewRow ? 0x22 : 0x11;
            for (int x = 0; x < DisplayRowBytes; ++x)
                ASSERT_EQ(frame.pixels[size_t(row) * DisplayRowBytes + size_t(x)], expected)
                    << c.when << ", row " << row << ", column " << x;
        }
        for (uint8_t pixel : next->pixels) ASSERT_EQ(pixel, 0x11) << c.when << ": the next frame shows it all";
        EXPECT_TRUE(frame.OnePalette()) << c.when;
    }
}

TEST(VgaCardScansLineByLine, APageCopyMeetsTheBeamInsideARowWhereTheBytesSaySo) {
    struct Case {
        const char* when;
        ClockTime start;
        int newInRow54;  // bytes of row 54 that show the new page; rows 0-53 show none, 55 on all
    };
    // Started so that 4360 double words (17440 bytes: rows 0-53 and half of row 54) are stored
    // before row 54 begins: rows 0-53 were scanned before the copy reached them. When the
    // 4360th is stored as row 54 begins, the row is taken before it: 156 bytes, not 160.
    const Case cases[] = {
        {"4360 stored a unit before row 54", 54 * RowDuration - 1 - 4360 * MachineCosts::MoveDoubleWord, 160},
        {"the 4360th stored as row 54 begins", 54 * RowDuration - 4360 * MachineCosts::MoveDoubleWord, 156},
    };
    for (const Case& c : cases) {
        PageCopyRun run(c.start);
        const DisplayFrame& frame = run.display.At(Frame2);
        for (int offset = 0; offset < 64000; ++offset) {
            const int row = offset / DisplayRowBytes;
            const bool fresh = row > 54 || (row == 54 && offset % DisplayRowBytes < c.newInRow54);
            ASSERT_EQ(frame.pixels[size_t(offset)], fresh ? 0x11 : 0x22)
                << c.when << ": row " << row << ", column " << offset % DisplayRowBytes;
        }
    }
}

TEST(VgaCardScansLineByLine, AFrameWithNoWriteDuringItsDisplayIsTheSnapshotAtLineZero) {
    // Drawing and a palette set in the blank before line 0, then writes only after the last
    // row: the frame is the frame buffer and the DAC as they stood at line 0, in one palette.
    MachineFixture pc;
    Machine& machine = pc.machine();
    Display display(machine);
    std::vector<uint8_t> atLineZero(64000);
    DacColours dacAtLineZero{};
    pc.Run([&] {
        SetMode13h();
        SpendUntil(Frame2 - 30 * LineDuration);
        for (int i = 0; i < 64000; i += 97) PokeByte(0xA000, uint16_t(i), uint8_t(i / 97));
        StoreBytes(0xA000, 32000, 320, 200);
        MoveBytes(0xA000, 0, 0xA000, 10, 50);  // overlapping forward: repeats the first 10 bytes
        OutPort(DacWriteIndex, 3);
        for (uint8_t v : {1, 2, 3, 4, 5, 6}) OutPort(DacData, v);
        SpendUntil(Frame2);
        std::memcpy(atLineZero.data(), machine.memory().Linear(0xA0000), 64000);
        for (int i = 0; i < 768; ++i) dacAtLineZero[size_t(i)] = machine.vga().DacComponent(i / 3, i % 3);
        OutPort(DacWriteIndex, 3);
        for (uint8_t v : {1, 2, 3}) OutPort(DacData, v);  // the same colour again: no change
        SpendUntil(Frame2 + 399 * LineDuration);
        PokeByte(0xA000, 0, 0xEE);
        StoreBytes(0xA000, 100, 1000, 0xEE);
        OutPort(DacWriteIndex, 3);
        for (uint8_t v : {9, 9, 9}) OutPort(DacData, v);
        SpendUntil(Frame2 + FrameDuration + LineDuration);
    });
    const DisplayFrame& frame = display.At(Frame2);
    EXPECT_TRUE(frame.OnePalette());
    EXPECT_TRUE(std::equal(frame.pixels.begin(), frame.pixels.end(), atLineZero.begin()));
    EXPECT_EQ(frame.dac, dacAtLineZero);
    for (uint8_t index : frame.rowDac) ASSERT_EQ(index, 0);
    const DisplayFrame& next = display.At(Frame2 + FrameDuration);
    EXPECT_EQ(next.pixels[0], 0xEE);
    EXPECT_EQ(next.dac[3 * 3], 9);
}

TEST(VgaCardScansLineByLine, RowsTheBeamHasPassedKeepWhatTheyShowed) {
    // A byte poked into row 10 while the beam is at row 150 shows in the next frame only; one
    // poked into row 160 then shows at once.
    MachineFixture pc;
    Display display(pc.machine());
    pc.Run([&] {
        SetMode13h();
        SpendUntil(Frame2 + 300 * LineDuration);
        PokeByte(0xA000, 10 * 320, 1);
        PokeByte(0xA000, 160 * 320, 2);
        SpendUntil(Frame2 + FrameDuration + LineDuration);
    });
    EXPECT_EQ(display.At(Frame2).pixels[10 * 320], 0);
    EXPECT_EQ(display.At(Frame2).pixels[160 * 320], 2);
    EXPECT_EQ(display.At(Frame2 + FrameDuration).pixels[10 * 320], 1);
}

// Every writer the program can reach, each while the beam is at row 150: row 10 has been shown
// already and keeps what it showed; row 160 shows the write. A writer that changed memory
// without the card hearing of it first would put its bytes into row 10 too.
TEST(VgaCardScansLineByLine, EveryWriterOfTheFrameBufferLeavesTheRowsShownAsTheyWere) {
    constexpr uint8_t Old = 0x22, New = 0x33;
    constexpr uint16_t Row10 = 10 * 320, Row160 = 160 * 320;
    static const uint16_t rowOffsets[2] = {Row10, Row160};
    struct Case {
        const char* writer;
        std::function<void()> write;  // writes New at Row10 and Row160 (at least their first bytes)
        uint8_t shownInRow160;
        uint8_t row10Next;            // in the next frame
    };
    const auto dosRead = [](uint16_t offset) {
        Registers regs;
        regs.setAh(0x3D);  // open NEW.BIN, whose bytes are all New
        regs.ds = 0x3000;
        regs.dx = 0;
        CallInterrupt(0x21, regs);
        ASSERT_FALSE(regs.carry());
        regs.bx = regs.ax;
        regs.setAh(0x3F);
        regs.cx = 8;
        regs.ds = 0xA000;
        regs.dx = offset;
        CallInterrupt(0x21, regs);
        ASSERT_EQ(regs.ax, 8);
        regs.setAh(0x3E);
        CallInterrupt(0x21, regs);
    };
    const Case cases[] = {
        {"PokeByte", [] { for (uint16_t at : rowOffsets) PokeByte(0xA000, at, New); }, New, New},
        {"PokeWord", [] { for (uint16_t at : rowOffsets) PokeWord(0xA000, at, New * 0x101); }, New, New},
        {"StoreBytes", [] { for (uint16_t at : rowOffsets) StoreBytes(0xA000, at, 8, New); }, New, New},
        {"MoveBytes", [] { for (uint16_t at : rowOffsets) MoveBytes(0x2000, 0, 0xA000, at, 8); }, New, New},
        {"MoveDoubleWords", [] { for (uint16_t at : rowOffsets) MoveDoubleWords(0x2000, 0, 0xA000, at, 2); }, New, New},
        {"FillRows", [] { FillRows(0xA000, rowOffsets, 2, 0, 8, New, 64000); }, New, New},
        {"DOS read", [&] { for (uint16_t at : rowOffsets) dosRead(at); }, New, New},
        // The rows still to come are taken as they stand before the mode changes.
        {"the BIOS mode set (it clears the screen)", [] { SetMode13h(); }, Old, 0},
    };
    for (const Case& c : cases) {
        MachineFixture pc;
        pc.WriteFile("NEW.BIN", std::vector<uint8_t>(8, New));
        Display display(pc.machine());
        pc.Run([&] {
            SetMode13h();
            StoreBytes(0xA000, 0, 64000, Old);
            StoreBytes(0x2000, 0, 8, New);
            for (uint16_t i = 0; i < 8; ++i) PokeByte(0x3000, i, uint8_t("NEW.BIN"[i]));
            SpendUntil(Frame2 + 300 * LineDuration);
            c.write();
            SpendUntil(Frame2 + FrameDuration + LineDuration);
        });
        EXPECT_EQ(display.At(Frame2).pixels[Row10], Old) << c.writer;
        EXPECT_EQ(display.At(Frame2).pixels[Row160], c.shownInRow160) << c.writer;
        EXPECT_EQ(display.At(Frame2 + FrameDuration).pixels[Row10], c.row10Next) << c.writer;
    }
}

}  // namespace
