// The twelve pictures the build draws are 8-bit BMP files of exactly the layout the picture
// loader reads at fixed offsets, so other programs show the same picture the DAC does, and each
// one is a picture of its own with a palette that uses the DAC's levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int PictureCount = 12;
constexpr size_t PictureFileBytes = 54 + 1024 + 64000;

std::string PicturePath(int number)
{
    char name[16];
    std::snprintf(name, sizeof name, "/%03d.bmp", number);
    return std::string(DEMO_DATA_DIR) + name;
}

std::vector<uint8_t> ReadPicture(int number)
{
    std::ifstream file(PicturePath(number), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

uint32_t Word(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t DoubleWord(const std::vector<uint8_t>& b, size_t at) { return Word(b, at) | Word(b, at + 2) << 16; }
int32_t SignedDoubleWord(const std::vector<uint8_t>& b, size_t at) { return int32_t(DoubleWord(b, at)); }

// What the loader puts into the DAC: red, green, blue of each entry, shifted down to 6 bits.
std::array<uint32_t, 256> DacPalette(const std::vector<uint8_t>& b)
{
    std::array<uint32_t, 256> palette{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t* entry = &b[54 + 4 * i];
        palette[i] = uint32_t(entry[2] >> 2) << 12 | uint32_t(entry[1] >> 2) << 6 | uint32_t(entry[0] >> 2);
    }
    return palette;
}

class PictureFile : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        bytes = ReadPicture(GetParam());
        ASSERT_EQ(bytes.size(), PictureFileBytes) << PicturePath(GetParam());
    }
    std::vector<uint8_t> bytes;
};

TEST_P(PictureFile, HeadersDescribeA320By200BottomUpEightBitPicture)
{
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(DoubleWord(bytes, 2), PictureFileBytes);
    EXPECT_EQ(DoubleWord(bytes, 6), 0u) << "reserved words";
    EXPECT_EQ(DoubleWord(bytes, 10), 1078u) << "pixel data offset";
    EXPECT_EQ(DoubleWord(bytes, 14), 40u) << "BITMAPINFOHEADER size";
    EXPECT_EQ(SignedDoubleWord(bytes, 18), 320);
    EXPECT_EQ(SignedDoubleWord(bytes, 22), 200) << "positive: bottom row first";
    EXPECT_EQ(Word(bytes, 26), 1u) << "planes";
    EXPECT_EQ(Word(bytes, 28), 8u) << "bits per pixel";
    EXPECT_EQ(DoubleWord(bytes, 30), 0u) << "BI_RGB";
    EXPECT_EQ(DoubleWord(bytes, 34), 64000u) << "image size";
    EXPECT_GT(SignedDoubleWord(bytes, 38), 0) << "horizontal resolution";
    EXPECT_GT(SignedDoubleWord(bytes, 42), 0) << "vertical resolution";
    EXPECT_EQ(DoubleWord(bytes, 46), 256u) << "colours used";
    EXPECT_EQ(DoubleWord(bytes, 50), 0u) << "important colours";
}

TEST_P(PictureFile, ColourTableLosesNothingInTheDac)
{
    for (int i = 0; i < 256; ++i) {
        const uint8_t* entry = &bytes[54 + 4 * i];
        EXPECT_EQ(entry[3], 0) << "reserved byte of entry " << i;
        for (int k = 0; k < 3; ++k) {
            // Each component is the loader's 6-bit level v stored as v * 255 / 63 rounded, so other
            // programs show exactly the colour the DAC shows.
            int level = entry[k] >> 2;
            EXPECT_EQ(entry[k], (level * 255 + 31) / 63) << "entry " << i << " component " << k;
        }
    }
}

TEST_P(PictureFile, PaletteAndPixelsAreRich)
{
    std::array<uint32_t, 256> palette = DacPalette(bytes);
    std::set<uint32_t> distinctColours(palette.begin(), palette.end());
    EXPECT_GE(distinctColours.size(), 160u) << "distinct 6-bit colours in the palette";

    std::array<int, 256> uses{};
    for (size_t i = 1078; i < bytes.size(); ++i)
        ++uses[bytes[i]];
    std::set<uint32_t> shownColours;
    int mostUsed = 0;
    for (int i = 0; i < 256; ++i) {
        if (uses[i] > 0)
            shownColours.insert(palette[i]);
        mostUsed = std::max(mostUsed, uses[i]);
    }
    EXPECT_GE(shownColours.size(), 100u) << "distinct colours on the screen";
    EXPECT_LT(mostUsed, 64000 / 2) << "one colour covers half the picture";
}

INSTANTIATE_TEST_SUITE_P(EveryPicture, PictureFile, testing::Range(1, PictureCount + 1),
                         [](const testing::TestParamInfo<int>& param) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Picture%03d", param.param);
                             return std::string(name);
                         });

TEST(PictureAssets, TwelvePicturesLookDifferent)
{
    // Compared as the screen shows them: DAC colour of every pixel.
    std::vector<std::vector<uint32_t>> screens;
    for (int n = 1; n <= PictureCount; ++n) {
        std::vector<uint8_t> bytes = ReadPicture(n);
        ASSERT_EQ(bytes.size(), PictureFileBytes) << PicturePath(n);
        std::array<uint32_t, 256> palette = DacPalette(bytes);
        std::vector<uint32_t> screen;
        for (size_t i = 1078; i < bytes.size(); ++i)
            screen.push_back(palette[bytes[i]]);
        screens.push_back(std::move(screen));
    }
    for (int a = 0; a < PictureCount; ++a) {
        for (int b = a + 1; b < PictureCount; ++b) {
            int differing = 0;
            for (size_t i = 0; i < screens[a].size(); ++i)
                differing += screens[a][i] != screens[b][i];
            EXPECT_GT(differing, 64000 / 2) << "pictures " << a + 1 << " and " << b + 1;
        }
    }
}

}  // namespace
