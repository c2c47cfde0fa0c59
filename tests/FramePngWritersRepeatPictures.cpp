// The frame writers of --frames compress a picture the same as the frame before it once and give
// its later files the same bytes: every file must still show its own frame, whatever the order
// the workers finish in, and a frame that differs from the one before in its palette alone, in
// its row palettes alone or in one pixel is a picture of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "host/core/FrameColours.h"
#include "host/headless/FramePngWriters.h"
#include "tests/support/Files.h"

namespace {

namespace fs = std::filesystem;

DisplayFrame Picture(uint8_t seed) {
    DisplayFrame frame;
    frame.mode = VideoMode::Graphics13h;
    for (size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = uint8_t((i / 320 + i % 7 + seed) % 16);
    for (size_t i = 0; i < 16 * 3; ++i) frame.dac[i] = uint8_t((i * 5 + seed) % 64);
    return frame;
}

TEST(FramePngWriters, EveryFileShowsItsOwnFrame) {
    const DisplayFrame a = Picture(1), b = Picture(2);
    DisplayFrame palette = a;  // the same pixels, one colour changed
    palette.dac[3 * 3 + 1] ^= 1;
    DisplayFrame rows = a;  // the same pixels and first palette, the rows below 100 shown with another
    rows.laterDacs.push_back(b.dac);
    for (int row = 100; row < 200; ++row) rows.rowDac[size_t(row)] = 1;
    DisplayFrame pixel = a;
    pixel.pixels[12345] ^= 1;
    const std::vector<const DisplayFrame*> sequence = {&a, &a, &a, &b, &a, &palette, &palette, &a,
                                                       &rows, &rows, &a, &pixel, &a, &a};
    for (unsigned workers : {0u, 3u}) {
        ScratchFolder folder("frame-writers");
        FramePngWriters writers(workers);
        for (size_t i = 0; i < sequence.size(); ++i) {
            DisplayFrame frame = *sequence[i];
            frame.number = i;
            char name[32];
            std::snprintf(name, sizeof name, "%05zu.png", i);
            writers.Write(frame, (folder / name).string());
        }
        EXPECT_EQ(writers.Finish(), "");
        for (size_t i = 0; i < sequence.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%05zu.png", i);
            std::vector<uint8_t> expected(320 * 200 * 3);
            FrameToRgb(*sequence[i], expected.data());
            EXPECT_TRUE(ReadPngRgb(folder / name) == expected) << workers << " workers, frame " << i;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}),
                  std::ptrdiff_t(sequence.size()));
    }
}

// A frame that cannot be written fails the writers with its own line, the earliest such frame's.
TEST(FramePngWriters, TheEarliestFailureIsTheOneSaid) {
    ScratchFolder folder("frame-writers-fail");
    FramePngWriters writers(3);
    const DisplayFrame a = Picture(1);
    for (uint64_t i = 0; i < 6; ++i) {
        DisplayFrame frame = a;
        frame.number = i;
        const fs::path path = i >= 2 ? folder / "missing" / "x.png" : folder / ("f" + std::to_string(i) + ".png");
        writers.Write(frame, path.string());
    }
    EXPECT_EQ(writers.Finish(), "cannot write " + (folder / "missing" / "x.png").string() + ": No such file or directory");
    EXPECT_TRUE(writers.Failed());
}

}  // namespace
