// The contact sheet shows the twelve pictures in a 4 x 3 grid as the DAC displays them: every
// pixel in the colour its palette entry has after the loader's shift to 6 bits, scaled back to
// 0..255 and rounded.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/PictureFile.h"

namespace {

constexpr int Gap = 4;

TEST(PictureAssets, ContactSheetShowsEveryPictureInDacColours)
{
    std::filesystem::path data = DEMO_DATA_DIR;
    RgbImage sheet = ReadPng(data.parent_path() / "contact-sheet.png");
    ASSERT_EQ(sheet.width, 4 * 320 + 5 * Gap);
    ASSERT_EQ(sheet.height, 3 * 200 + 4 * Gap);

    for (int n = 0; n < 12; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.bmp", n + 1);
        const std::string file = ReadFile(data / name);
        ASSERT_EQ(file.size(), PictureFileBytes) << name;
        const LoadedPicture picture = LoadedPicture::From(file);
        int left = Gap + (n % 4) * (320 + Gap), top = Gap + (n / 4) * (200 + Gap);
        int wrong = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint8_t* entry = picture.Dac(picture.Pixel(x, y));
                const uint8_t* shown = &sheet.rgb[(size_t(top + y) * sheet.width + left + x) * 3];
                for (int k = 0; k < 3; ++k) wrong += shown[k] != (entry[k] * 255 + 31) / 63;
            }
        }
        EXPECT_EQ(wrong, 0) << name << ": components that differ from the DAC's colour";
    }
}

}  // namespace
