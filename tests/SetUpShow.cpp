// What the set-up leaves for the timeline: the palette captured in ShowPalette, WaveTable,
// GlyphBits from the ROM font, RowOffset, the four blocks, the starting Boxes, a black screen.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/Dos.h"
#include "machine/Machine.h"
#include "machine/VgaCard.h"
#include "player/PlayerLink.h"
#include "runtime/Runtime.h"
#include "show/MainBlock.h"
#include "show/ShowData.h"
#include "tests/support/Files.h"
#include "vga/VgaGraphics.h"

namespace {

// The set-up keeps two pages and two palettes, 129536 bytes, so 170464 must be free afterwards.
constexpr uint32_t HeapBytes = 300000;

// A picture file of one colour with a palette that is all (63, 0, 0).
std::vector<uint8_t> RedPictureFile() {
    // A 54-byte header, 256 palette entries of four bytes and 320 x 200 pixels. The header is
    // filled with 0x05 as well, so these tests rely on the loader accepting it as it is.
    std::vector<uint8_t> bytes(54 + 1024 + 64000, 0x05);
    for (int i = 0; i < 256; ++i) {
        // The file stores blue, green, red and a fourth byte, so red is the third. Its 255 becomes
        // 63 in the 6-bit range of the DAC.
        bytes[54 + 4 * i] = 0;
        bytes[54 + 4 * i + 1] = 0;
        bytes[54 + 4 * i + 2] = 255;
    }
    return bytes;
}

// Building the machine and running the set-up are separate steps, so that a test can change the
// machine, for example its ROM font, before it calls RunSetUp.
class ShowSetUp : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<uint8_t> picture = RedPictureFile();
        // The stream is a temporary, closed at the end of this statement, so the whole picture is
        // on disk before the program looks for it.
        std::ofstream(folder_ / "001.bmp", std::ios::binary).write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
        MachineConfig config;
        config.currentDirectory = folder_.string();
        config.heapBytes = HeapBytes;
        config.consoleOutput = [this](const std::string& text) { console_ += text; };
        machine_ = std::make_unique<Machine>(config);
    }

    void RunSetUp() {
        ASSERT_EQ(machine_->RunProgram([this] {
            // The show's variables are globals and would carry values over from an earlier test.
            // They are reset first, then the heap is made ready, because SetUpShow takes its
            // blocks from it.
            ResetVgaGlobals();
            ResetPlayerLinkGlobals();
            ResetShowGlobals();
            InitRuntime(HeapBytes);
            SetUpShow();
            // Measured inside the program, while the blocks taken by the set-up are still held.
            freeAfter_ = MemAvail();
        }), 0) << console_;
    }

    // Reads the copy in machine memory, three bytes per entry, while DacEntry asks the card
    // itself. The palette test compares the two.
    std::array<uint8_t, 3> ShowPaletteEntry(int i) const {
        std::array<uint8_t, 3> entry{};
        for (int c = 0; c < 3; ++c) entry[c] = machine_->memory().Read8(ShowPalette.segment, uint16_t(ShowPalette.offset + 3 * i + c));
        return entry;
    }
    std::array<uint8_t, 3> DacEntry(int i) const {
        return {machine_->vga().DacComponent(i, 0), machine_->vga().DacComponent(i, 1), machine_->vga().DacComponent(i, 2)};
    }

    // Must stay above folder_, which is initialised from it: members are initialised in the order
    // they are declared.
    ScratchFolder scratch_{"set-up-show"};
    std::filesystem::path folder_ = scratch_.path();
    std::unique_ptr<Machine> machine_;
    std::string console_;
    int32_t freeAfter_ = -1;
};

TEST_F(ShowSetUp, ShowPaletteHoldsTheShowColoursOverTheDefaultPalette) {
    RunSetUp();
    struct Expected { int entry; std::array<uint8_t, 3> colour; };
    // Samples from each run of colours: entry 3 to entry 8 falls from 60 to 35, and entries 10, 11
    // and 49 hold (n, n, 63) for n = entry - 9. Entry 9 itself is black.
    const Expected expected[] = {
        {0, {0, 0, 0}},   {1, {40, 40, 63}}, {2, {0, 0, 63}},  {3, {0, 0, 60}},   {8, {0, 0, 35}},
        {9, {0, 0, 0}},   {10, {1, 1, 63}},  {11, {2, 2, 63}}, {49, {40, 40, 63}}, {60, {20, 20, 0}},
    };
    for (const Expected& e : expected) EXPECT_EQ(ShowPaletteEntry(e.entry), e.colour) << "entry " << e.entry;
    const auto& defaults = VgaCard::DefaultPalette();
    for (int i = 0; i < 256; ++i) {
        // Entries 1 to 49 and 60 belong to the show. Every other entry must still be the card's
        // default, so a stray write outside them is caught.
        if ((i >= 1 && i <= 49) || i == 60) continue;
        EXPECT_EQ(ShowPaletteEntry(i), (std::array<uint8_t, 3>{defaults[3 * i], defaults[3 * i + 1], defaults[3 * i + 2]})) << "entry " << i;
    }
    // The DAC holds the same, and the picture's all-red palette reached neither.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(DacEntry(i), ShowPaletteEntry(i)) << "entry " << i;
    // Shows that the red palette really was loaded, without which its absence from the other two
    // would prove nothing. The first byte is red, so the file's order was turned round.
    EXPECT_EQ(machine_->memory().Read8(PicturePalette.segment, PicturePalette.offset), 63);
}

TEST_F(ShowSetUp, WaveTableIsTheRoundedCosineWithTheConstant3Point1416) {
    RunSetUp();
    // The entries are 45 * cos(i * 3.1416 / 180). The constant is slightly above pi, which decides
    // the halves: at 60 the value is just under 22.5 and gives 22, at 120 just below -22.5 and
    // gives -23. A more exact pi could change 60, 120, 240 and 300.
    const std::pair<int, int16_t> expected[] = {{0, 45},    {60, 22}, {90, 0},   {120, -23}, {180, -45},
                                                {240, -22}, {270, 0}, {300, 23}, {319, 34}};
    for (auto [i, value] : expected) EXPECT_EQ(WaveTable[i], value) << "entry " << i;
}

TEST_F(ShowSetUp, TheBoxesStartWhereTheyShould) {
    RunSetUp();
    // Boxes count from 1, so entry 0 is a filler. Boxes 8 to 14 repeat the place, size and steps
    // of 1 to 7 with another direction, and box 8 also has another colour.
    const Box expected[BoxCount + 1] = {
        {},
        {160, 80, 45, 55, 1, 1, 3},  {120, 90, 65, 65, 3, 3, 3},  {100, 120, 60, 50, 2, 8, 4},
        {150, 120, 45, 45, 4, 5, 5}, {190, 70, 65, 45, 1, 9, 6},  {200, 130, 50, 55, 3, 1, 7},
        {250, 80, 55, 55, 2, 2, 8},  {160, 80, 45, 55, 3, 1, 5},  {120, 90, 65, 65, 1, 3, 3},
        {100, 120, 60, 50, 4, 8, 4}, {150, 120, 45, 45, 2, 5, 5}, {190, 70, 65, 45, 2, 9, 6},
        {200, 130, 50, 55, 4, 1, 7}, {250, 80, 55, 55, 1, 2, 8},
    };
    for (int i = 1; i <= BoxCount; ++i) {
        const Box& b = Boxes[i];
        const Box& e = expected[i];
        // Compared as arrays of the seven fields, so that a failure prints all the numbers of both
        // boxes.
        EXPECT_EQ((std::array<int16_t, 7>{b.X, b.Y, b.Width, b.Height, b.Direction, b.Steps, b.Colour}),
                  (std::array<int16_t, 7>{e.X, e.Y, e.Width, e.Height, e.Direction, e.Steps, e.Colour}))
            << "box " << i;
    }
}

TEST_F(ShowSetUp, LeavesModeThirteenOnABlackScreenWithTheFourBlocksTaken) {
    RunSetUp();
    EXPECT_EQ(machine_->vga().mode(), VideoMode::Graphics13h);
    int lit = 0;
    for (uint32_t a = 0xA0000; a < 0xA0000 + 64000; ++a) lit += *machine_->memory().Linear(a) != 0;
    EXPECT_EQ(lit, 0) << "the first picture reached the screen";
    EXPECT_EQ(WorkPage, Dos::HeapSegment);
    // A page is 4000 paragraphs and a palette 48, so the blocks start at 0, 4000, 8000 and 8048
    // from the heap's segment. This holds only while they are taken in this order.
    EXPECT_EQ(BackdropPage, Dos::HeapSegment + 64000 / 16);
    EXPECT_EQ(ShowPalette, (FarPointer{0, uint16_t(BackdropPage + 64000 / 16)}));
    EXPECT_EQ(PicturePalette, (FarPointer{0, uint16_t(ShowPalette.segment + 768 / 16)}));
    EXPECT_EQ(freeAfter_, int32_t(HeapBytes - 2 * 64000 - 2 * 768)) << "the scratch block was kept";
    // The first picture went into WorkPage.
    EXPECT_EQ(machine_->memory().Read8(WorkPage, 12345), 0x05);
    // Row 199 starts at 63680, beyond a signed 16-bit number.
    for (int y : {0, 1, 100, 199}) EXPECT_EQ(RowOffset[y], y * 320);
}

TEST_F(ShowSetUp, GlyphBitsShowFontBitsOneColumnRightAndColumnZeroNever) {
    RunSetUp();
    int wrong = 0;
    for (int glyph = 1; glyph <= 128; ++glyph) {
        for (int row = 1; row <= 8; ++row) {
            // Glyphs and rows count from 1, but the font's bytes from 0: glyph 2, row 1 is byte 8.
            const uint8_t font = machine_->memory().Read8(RomSegment, uint16_t(RomFontOffset + 8 * (glyph - 1) + row - 1));
            wrong += GlyphBits[glyph][row][0] != 0;
            // Columns 1 to 7 take bits 7 down to 1, so a byte of 0x80 lights column 1 only. Bit 0
            // has no column and is lost.
            for (int column = 1; column <= 7; ++column) wrong += GlyphBits[glyph][row][column] != ((font >> (8 - column)) & 1);
        }
    }
    EXPECT_EQ(wrong, 0);
    for (int glyph = 129; glyph <= 256; ++glyph)
        for (int row = 1; row <= 8; ++row) EXPECT_EQ(GlyphBits[glyph][row][0], 0) << "glyph " << glyph;
}

TEST_F(ShowSetUp, GlyphBitsCopyWrapsToTheStartOfTheRomSegment) {
    // Glyph 179's rows 1 and 2 are the last two bytes of the segment; its row 3 is F000:0000,
    // and glyph 256's row 8 is F000:026D.
    const uint8_t segmentEnd[] = {0xFF, 0x80};
    const uint8_t segmentStart[] = {0x01};
    const uint8_t lastByte[] = {0xC0};
    // The ROM is written before the set-up runs, because the set-up copies the font. Glyph 179
    // starts 178 * 8 = 1424 bytes into it, at offset FFFE, so its third row passes the end and the
    // 16-bit offset wraps to 0.
    machine_->memory().WriteRom(0xFFFE, segmentEnd, 2);
    machine_->memory().WriteRom(0x0000, segmentStart, 1);
    machine_->memory().WriteRom(0x026D, lastByte, 1);
    RunSetUp();
    EXPECT_EQ(RomFontCopy[179][1], 0xFF);
    // The raw copy has to be checked here: 0x01 has only bit 0 set, which GlyphBits drops, so its
    // columns would look the same for a byte of 0.
    EXPECT_EQ(RomFontCopy[179][3], 0x01);
    EXPECT_EQ(RomFontCopy[256][8], 0xC0);
    const std::array<uint8_t, 8> columnsOfFF{0, 1, 1, 1, 1, 1, 1, 1};
    const std::array<uint8_t, 8> columnsOf80{0, 1, 0, 0, 0, 0, 0, 0};
    const std::array<uint8_t, 8> columnsOf01{0, 0, 0, 0, 0, 0, 0, 0};
    const std::array<uint8_t, 8> columnsOfC0{0, 1, 1, 0, 0, 0, 0, 0};
    auto columns = [](int glyph, int row) {
        std::array<uint8_t, 8> bits{};
        for (int c = 0; c < 8; ++c) bits[c] = GlyphBits[glyph][row][c];
        return bits;
    };
    EXPECT_EQ(columns(179, 1), columnsOfFF);
    EXPECT_EQ(columns(179, 2), columnsOf80);
    EXPECT_EQ(columns(179, 3), columnsOf01);
    EXPECT_EQ(columns(256, 8), columnsOfC0);
}

}  // namespace
