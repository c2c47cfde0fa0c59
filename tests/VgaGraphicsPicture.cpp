// LoadPicture: the colour table becomes a 6-bit palette, the rows come out upright, the file
// length decides between loading and runtime error 100, a missing file gives error 2, and the
// scratch block needs exactly 64000 free bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/Dos.h"
#include "machine/Machine.h"
#include "machine/VgaCard.h"
#include "runtime/Runtime.h"
#include "tests/support/Files.h"
#include "vga/VgaGraphics.h"

namespace {

// These tests write a generated picture file to a scratch folder, load it in a fresh machine
// through Load, and compare page, palette, exit code and console with what the file's formulas
// predict. Load keeps the machine alive after the run, so the checks read its memory directly.
// ExpectPictureLoaded holds the full set of success checks and suits only a run that ended with 0,
// because the free-memory figures it compares are taken around LoadPicture inside the program.
constexpr uint16_t Page = 0x0A00;                 // below the heap, so that only the scratch block is taken
// Linear 0x1E00 to 0x20FF, clear of the page, which fills 0xA000 to 0x199FF.
constexpr FarPointer Palette{0x0020, 0x1C00};
// Header, 256 table entries of four bytes, and 320 x 200 pixels: 65078 bytes, with the pixels
// starting at 1078.
constexpr size_t PictureFileBytes = 54 + 1024 + 64000;

// The value wraps at 256, yet a row never equals its mirror image: 7 * (199 - 2 * row) is odd and
// so no multiple of 256. A picture left upside down therefore differs in every row.
uint8_t FilePixel(int fileRow, int column) { return uint8_t(fileRow * 7 + column); }

// A picture file whose header says nonsense (nothing in it is consulted), with a known colour
// table and pixel rows, cut or padded to `length` bytes.
std::vector<uint8_t> PictureFile(size_t length) {
    std::vector<uint8_t> bytes(PictureFileBytes, 0);
    for (int i = 0; i < 54; ++i) bytes[i] = uint8_t(0xA5 ^ i);
    for (int i = 0; i < 256; ++i) {
        bytes[54 + 4 * i] = uint8_t(i);          // blue
        bytes[54 + 4 * i + 1] = uint8_t(255 - i);  // green
        bytes[54 + 4 * i + 2] = uint8_t(i * 3);  // red
        bytes[54 + 4 * i + 3] = 0x99;
    }
    // The example entry: blue 255, green 128, red 3.
    bytes[54 + 4 * 77] = 255;
    // Shifted right by two, the entry becomes red 0, green 32, blue 63, which also shows the order
    // turned from blue first to red first.
    bytes[54 + 4 * 77 + 1] = 128;
    bytes[54 + 4 * 77 + 2] = 3;
    for (int row = 0; row < 200; ++row)
        for (int column = 0; column < 320; ++column) bytes[1078 + row * 320 + column] = FilePixel(row, column);
    // A shorter length cuts pixels off the end; a longer one appends bytes of 0x42.
    bytes.resize(length, 0x42);
    return bytes;
}

class PictureLoading : public ::testing::Test {
protected:
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Load opens it.
        std::ofstream(folder_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Runs LoadPicture in a fresh machine whose heap is `heapBytes`; `before` runs first.
    int Load(const char* name, uint32_t heapBytes = 100000, const std::function<void()>& before = {}) {
        MachineConfig config;
        config.currentDirectory = folder_.string();
        config.heapBytes = heapBytes;
        config.consoleOutput = [this](const std::string& text) { console_ += text; };
        machine_ = std::make_unique<Machine>(config);
        // Marks the page before the run, so that a test can tell untouched bytes from loaded ones.
        machine_->memory().Fill(Page, 0, 64000, 0xEE);
        return machine_->RunProgram([&] {
            ResetVgaGlobals();
            InitRuntime(heapBytes);
            // The last row starts at 199 * 320 = 63680, which still fits 16 bits.
            for (int y = 0; y < 200; ++y) RowOffset[y] = uint16_t(y * 320);
            // Calling an empty std::function would throw, hence the test. It runs before the first
            // MemAvail, so heap it takes is not charged to LoadPicture.
            if (before) before();
            freeBefore_ = MemAvail();
            LoadPicture(name, Page, Palette);
            // Reached only when LoadPicture returns; a run that it ends leaves freeAfter_ at its
            // former value.
            freeAfter_ = MemAvail();
        });
    }

    uint8_t PageByte(int offset) const { return *machine_->memory().Linear(LinearAddress(Page, 0) + offset); }
    uint8_t PaletteByte(int i) const { return machine_->memory().Read8(Palette.segment, uint16_t(Palette.offset + i)); }

    void ExpectPictureLoaded() const {
        int wrongPixels = 0;
        // Mismatches are summed and checked once, so a wrong picture gives one failure rather than
        // up to 64000.
        for (int row = 0; row < 200; ++row)
            for (int column = 0; column < 320; ++column) wrongPixels += PageByte(row * 320 + column) != FilePixel(199 - row, column);
        EXPECT_EQ(wrongPixels, 0);
        EXPECT_EQ(PaletteByte(3 * 77), 0);
        EXPECT_EQ(PaletteByte(3 * 77 + 1), 32);
        EXPECT_EQ(PaletteByte(3 * 77 + 2), 63);
        int wrongComponents = 0;
        for (int i = 0; i < 256; ++i) {
            // Entry 77 was overwritten with the example colour and does not follow the formulas.
            if (i == 77) continue;
            // The cast must come before the shift, as the file holds the wrapped byte: for entry
            // 100, 300 becomes 44 and then 11.
            wrongComponents += PaletteByte(3 * i) != uint8_t(i * 3) >> 2;
            wrongComponents += PaletteByte(3 * i + 1) != uint8_t(255 - i) >> 2;
            wrongComponents += PaletteByte(3 * i + 2) != uint8_t(i) >> 2;
        }
        EXPECT_EQ(wrongComponents, 0);
        EXPECT_EQ(freeAfter_, freeBefore_) << "the scratch block was not given back";
        EXPECT_EQ(machine_->dos().OpenFiles(), 0);
    }

    // Must stay declared ahead of folder_, whose initialiser uses it; members are initialised in
    // declaration order.
    ScratchFolder scratch_{"picture-loading"};
    std::filesystem::path folder_ = scratch_.path();
    std::unique_ptr<Machine> machine_;
    std::string console_;
    int32_t freeBefore_ = -1, freeAfter_ = -1;
};

TEST_F(PictureLoading, FirstFileRowLandsInPageRow199AndTheTableIsShiftedToSixBits) {
    WriteFile("001.bmp", PictureFile(PictureFileBytes));
    ASSERT_EQ(Load("001.bmp"), 0) << console_;
    ExpectPictureLoaded();
    // Row 199 holds the file's first row, row 0 its last.
    EXPECT_EQ(PageByte(199 * 320 + 5), FilePixel(0, 5));
    // The two expected values are 5 for file row 0 and 118 for file row 199, so an unflipped copy
    // fails both checks.
    EXPECT_EQ(PageByte(5), FilePixel(199, 5));
}

TEST_F(PictureLoading, NamesAreMatchedWithoutRegardToCase) {
    WriteFile("007.BMP", PictureFile(PictureFileBytes));
    ASSERT_EQ(Load("007.bmp"), 0) << console_;
    ExpectPictureLoaded();
}

TEST_F(PictureLoading, ALongerFileLoadsTheSameAndTheRestIsNotRead) {
    WriteFile("001.bmp", PictureFile(PictureFileBytes + 3000));
    ASSERT_EQ(Load("001.bmp"), 0) << console_;
    ExpectPictureLoaded();
}

TEST_F(PictureLoading, AFileOneByteShortEndsWithRuntimeError100AndLeavesThePage) {
    WriteFile("001.bmp", PictureFile(PictureFileBytes - 1));
    EXPECT_EQ(Load("001.bmp"), 100);
    // rfind from position 0 tests for a prefix; what follows "at" is left open.
    EXPECT_EQ(console_.rfind("Runtime error 100 at ", 0), 0u) << console_;
    EXPECT_EQ(console_.back(), '\n');
    // The palette was converted before the pixel read failed; the page never got its rows.
    EXPECT_EQ(PaletteByte(3 * 77 + 2), 63);
    // A loaded page would hold 113 in its first byte and 63 in its last, so 0xEE at both ends
    // means no row arrived there.
    EXPECT_EQ(PageByte(0), 0xEE);
    EXPECT_EQ(PageByte(63999), 0xEE);
}

TEST_F(PictureLoading, AMissingFileEndsWithRuntimeError2) {
    EXPECT_EQ(Load("001.bmp"), 2);
    EXPECT_EQ(console_.rfind("Runtime error 002 at ", 0), 0u) << console_;
}

TEST_F(PictureLoading, ExactlySixtyFourThousandFreeBytesAreEnough) {
    WriteFile("001.bmp", PictureFile(PictureFileBytes));
    // The heap is exactly the scratch block's size, so any further allocation still held at that
    // moment would make this fail.
    ASSERT_EQ(Load("001.bmp", 64000), 0) << console_;
    ExpectPictureLoaded();
}

TEST_F(PictureLoading, OneFreeByteFewerIsTheLowMemoryStopBeforeTheFileIsOpened) {
    WriteFile("001.bmp", PictureFile(PictureFileBytes));
    EXPECT_EQ(Load("001.bmp", 63999, [] { SetMode13h(); }), 1);
    EXPECT_EQ(console_, "Memoria base insuficiente\r\n");
    EXPECT_EQ(machine_->vga().mode(), VideoMode::Text);
    // A converted table would have put 63 here.
    EXPECT_EQ(PaletteByte(3 * 77 + 2), 0);  // nothing was read
}

TEST_F(PictureLoading, TouchesNeitherTheDacNorTheScreen) {
    WriteFile("001.bmp", PictureFile(PictureFileBytes));
    // A 320 x 200 box centred on 160, 100 covers the whole screen with colour 9. The picture's own
    // entry 9 has blue 9 >> 2 = 2, so the 3 written here tells the two palettes apart.
    ASSERT_EQ(Load("001.bmp", 100000, [] { SetMode13h(); FillCentredBox(160, 100, 320, 200, 9, ScreenPage); SetDacEntry(9, 1, 2, 3); }), 0);
    int changed = 0;
    for (uint32_t a = 0xA0000; a < 0xA0000 + 64000; ++a) changed += *machine_->memory().Linear(a) != 9;
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(machine_->vga().DacComponent(9, 2), 3);
    EXPECT_EQ(machine_->vga().DacComponent(77, 2), VgaCard::DefaultPalette()[3 * 77 + 2]);
}

}  // namespace
