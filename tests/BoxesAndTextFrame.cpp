// A box frame as the show composes it, after a few hundred calls, with a title and a wave text
// over it, written to tests/boxes-and-text.png in the build folder for a person to look at.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine/VgaCard.h"
#include "show/Boxes.h"
#include "show/GlyphText.h"
#include "show/MainBlock.h"
#include "show/ShowData.h"
#include "tests/support/MachineFixture.h"
#include "vga/VgaGraphics.h"

namespace {

constexpr uint16_t Work = 0x3000;
constexpr uint16_t Backdrop = 0x4000;
constexpr uint8_t TitleColour = 10;  // the darkest step of the title ramp
constexpr int Calls = 300;
const char* const PngPath = "tests/boxes-and-text.png";
const char* const EnlargedPngPath = "tests/boxes-and-text-x4.png";  // for looking at the rims

// An 8-bit palette PNG of the page, each pixel a scale x scale block; DAC components spread
// from 6 to 8 bits (63 becomes 255).
bool WritePalettePng(const std::string& path, const uint8_t* pixels, const VgaCard& vga, int scale) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, 320 * scale, 200 * scale, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    auto spread = [](uint8_t v) { return png_byte((v & 63) << 2 | (v & 63) >> 4); };
    for (int i = 0; i < 256; ++i) {
        palette[i] = {spread(vga.DacComponent(i, 0)), spread(vga.DacComponent(i, 1)), spread(vga.DacComponent(i, 2))};
    }
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    std::vector<png_byte> line(320 * scale);
    for (int row = 0; row < 200 * scale; ++row) {
        for (int column = 0; column < 320 * scale; ++column) line[column] = pixels[row / scale * 320 + column / scale];
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

TEST(BoxesAndTextFrame, ComposesAFrameOfBoxesTitleAndWaveText) {
    MachineFixture pc;
    ResetShowGlobals();
    ASSERT_EQ(pc.Run([] {
        BuildGlyphBits();
        BuildRowOffsets();
        BuildWaveTable();
        SetStartingBoxes();
        SetMode13h();
        ProgramShowColours();
        FillCentredBox(160, 100, 320, 200, 1, Backdrop);
        for (int call = 0; call < Calls; ++call) {
            CopyPage(Backdrop, Work);
            MoveAndDrawBoxes(Work);
        }
        DrawGlyphText(20, 170, TitleColour, Work, "WANDERING BOXES AND GLYPH TEXT");
        DrawWaveText(100, 0, "GREETINGS TO ALL WHO WATCH THE WAVE", Work);
    }), 0);
    const uint8_t* page = pc.machine().memory().Linear(LinearAddress(Work, 0));

    // The title stays in its eight rows and the wave text in rows 56..153.
    int titlePixels = 0, wavePixels = 0;
    for (int offset = 0; offset < 64000; ++offset) {
        const int row = offset / 320;
        if (page[offset] == TitleColour) {
            ++titlePixels;
            EXPECT_TRUE(row >= 171 && row <= 178) << "title pixel in row " << row;
        }
        if (page[offset] == 60) {
            ++wavePixels;
            EXPECT_TRUE(row >= 56 && row <= 153) << "wave pixel in row " << row;
        }
    }
    EXPECT_GT(titlePixels, 0);
    EXPECT_GT(wavePixels, 0);

    // Box 14 lies on top: its right and lower edges have the one-pixel black rim, wherever the
    // texts do not cross it.
    const Box& top = Boxes[14];
    const int left = top.X - top.Width / 2, upper = top.Y - top.Height / 2;
    const int rimColumn = left + top.Width, rimRow = upper + top.Height;
    for (int row = upper + 1; row <= rimRow; ++row) {
        const uint8_t pixel = page[row * 320 + rimColumn];
        if (pixel != 60 && pixel != TitleColour) {
            EXPECT_EQ(pixel, 9) << "right rim, row " << row;
        }
        if (row < rimRow) {
            EXPECT_NE(page[row * 320 + rimColumn - 1], 9) << "box edge, row " << row;
        }
    }
    for (int column = left + 1; column <= rimColumn; ++column) {
        const uint8_t pixel = page[rimRow * 320 + column];
        if (pixel != 60 && pixel != TitleColour) {
            EXPECT_EQ(pixel, 9) << "lower rim, column " << column;
        }
    }

    ASSERT_TRUE(WritePalettePng(PngPath, page, pc.machine().vga(), 1));
    ASSERT_TRUE(WritePalettePng(EnlargedPngPath, page, pc.machine().vga(), 4));
    std::printf("frame after %d calls written to %s and %s\n", Calls, PngPath, EnlargedPngPath);
}

}  // namespace
