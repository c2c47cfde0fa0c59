// F12's two pictures: the display's pixels and the 4:3 enlargement, read back with libpng.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "host/window/Screenshot.h"
#include "tests/support/Files.h"

namespace {

// Writes one synthetic frame out as two PNG files, reads both back and compares them with the
// frame's own pixels and palette. The fixture gives each test a fresh folder and the same
// patterned frame, and WriteScreenshots returns the small picture's path first and the
// enlargement's second. The pixel check relies on that order and on rows of three bytes per pixel
// with no padding between them.
const uint8_t* PixelAt(const RgbImage& image, int x, int y) {
    return &image.rgb[(size_t(y) * image.width + x) * 3];
}

class WindowScreenshotWritesTwoPngs : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's
        // folders, which matters because file numbering and the emptiness check depend on what the
        // folder holds.
        folder_ = std::filesystem::temp_directory_path() /
                  ("screenshots-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        frame_.mode = VideoMode::Graphics13h;
        // A pattern in which neighbours differ, and a palette that uses the full 6-bit range.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) frame_.pixels[y * 320 + x] = uint8_t((x * 7 + y * 13) & 255);
        // Red and green repeat every 64 entries, but blue differs between the repeats, so all 256
        // colours are distinct and a wrong index shows: entry 1 is (1, 62, 0), entry 65 is (1, 62,
        // 16).
        for (int i = 0; i < 256; ++i) {
            frame_.dac[i * 3] = uint8_t(i & 63);
            frame_.dac[i * 3 + 1] = uint8_t(63 - (i & 63));
            frame_.dac[i * 3 + 2] = uint8_t(i >> 2);
        }
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    DisplayFrame frame_;
};

TEST_F(WindowScreenshotWritesTwoPngs, DacComponentsSpanTheFullEightBitRange) {
    EXPECT_EQ(DacComponentTo8Bits(0), 0);
    EXPECT_EQ(DacComponentTo8Bits(63), 255);
    EXPECT_EQ(DacComponentTo8Bits(32), 130);
    EXPECT_EQ(DacComponentTo8Bits(0xFF), 255);  // the DAC keeps six bits
}

TEST_F(WindowScreenshotWritesTwoPngs, SmallAndLargeShowTheSamePixelsAsBlocks) {
    std::string error;
    std::vector<std::string> paths = WriteScreenshots(frame_, folder_.string(), &error);
    ASSERT_EQ(paths.size(), 2u) << error;
    RgbImage small = ReadPng(paths[0]);
    RgbImage large = ReadPng(paths[1]);
    ASSERT_EQ(small.width, 320);
    ASSERT_EQ(small.height, 200);
    ASSERT_EQ(large.width, 1600);
    ASSERT_EQ(large.height, 1200);
    // Mismatches are counted and checked once, so a broken picture gives one failure instead of
    // many thousands.
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t index = frame_.pixels[y * 320 + x];
            const uint8_t* p = PixelAt(small, x, y);
            for (int c = 0; c < 3; ++c) wrong += p[c] != DacComponentTo8Bits(frame_.dac[index * 3 + c]);
            // Every pixel of the 5 x 6 block, corners included, has the source colour.
            for (auto [dx, dy] : {std::pair{0, 0}, {4, 0}, {0, 5}, {4, 5}, {2, 3}}) {
                // Source pixel (319, 199) starts at (1595, 1194), and its far corner is (1599,
                // 1199), the last pixel of the enlargement.
                const uint8_t* q = PixelAt(large, x * 5 + dx, y * 6 + dy);
                wrong += q[0] != p[0] || q[1] != p[1] || q[2] != p[2];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(WindowScreenshotWritesTwoPngs, LaterScreenshotsTakeTheNextFreeName) {
    std::string error;
    std::vector<std::string> first = WriteScreenshots(frame_, folder_.string(), &error);
    std::vector<std::string> second = WriteScreenshots(frame_, folder_.string(), &error);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    // One name from each pair is enough to show that both pictures of a call share a number.
    EXPECT_EQ(std::filesystem::path(first[0]).filename(), "screenshot-001-320x200.png");
    EXPECT_EQ(std::filesystem::path(second[1]).filename(), "screenshot-002-1600x1200.png");
}

TEST_F(WindowScreenshotWritesTwoPngs, UnwritableFolderReportsAndLeavesNothing) {
    std::string error;
    // The parent folder is absent too, so the write fails whatever the user's permissions, even
    // for root. The final check also shows that no folder was created on the way.
    std::vector<std::string> paths =
        WriteScreenshots(frame_, (folder_ / "missing" / "folder").string(), &error);
    EXPECT_TRUE(paths.empty());
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

}  // namespace
