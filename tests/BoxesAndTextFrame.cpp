// A box frame as the show composes it, after a few hundred calls, with a title and a wave text
// over it, written to tests/boxes-and-text.png in the build folder for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files/PngWriter.h"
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
// In the build folder, wherever the test is run from.
const std::string PngPath = (std::filesystem::path(DEMO_BINARY).parent_path() / "tests" / "boxes-and-text.png").string();
const std::string EnlargedPngPath =  // for looking at the rims
    (std::filesystem::path(DEMO_BINARY).parent_path() / "tests" / "boxes-and-text-x4.png").string();

// The page as the display would show it with the DAC as it stands.
DisplayFrame PageAsFrame(const uint8_t* page, const VgaCard& vga) {
    DisplayFrame frame;
    frame.mode = VideoMode::Graphics13h;
    std::copy(page, page + 64000, frame.pixels.begin());
    for (int i = 0; i < 768; ++i) frame.dac[size_t(i)] = vga.DacComponent(i / 3, i % 3);
    return frame;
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

    const RgbImage image = FrameToRgb(PageAsFrame(page, pc.machine().vga()));
    std::string error;
    ASSERT_TRUE(WritePng(image, PngPath, &error)) << error;
    ASSERT_TRUE(WritePng(EnlargeByBlocks(image, 4, 4), EnlargedPngPath, &error)) << error;
    std::printf("frame after %d calls written to %s and %s\n", Calls, PngPath.c_str(), EnlargedPngPath.c_str());
}

}  // namespace
