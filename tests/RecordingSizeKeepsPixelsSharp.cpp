// --record-size: whole blocks of 320 x 200 at 4:3 are plain neighbour blocks; any other size
// gets the window's way, the picture at 4:3 enlarged by whole blocks, one smooth shrink to its
// size and black bars around it. Read back from a lossless recording at 1920 x 1080.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/headless/VideoRecorder.h"
#include "tests/RecordingCommands.h"

using namespace recording;

namespace {

TEST(RecordingSizeKeepsPixelsSharp, TheFilterForEachKindOfSize) {
    struct Case {
        int width, height;
        const char* filter;
    } cases[] = {
        {1600, 1200, "scale=1600:1200:flags=neighbor,setsar=1"},  // 5 x 6 blocks, 4:3
        {3200, 2400, "scale=3200:2400:flags=neighbor,setsar=1"},
        {1280, 960, "scale=1280:1000:flags=neighbor,scale=1280:960:flags=area,setsar=1"},  // 4 x 4.8
        {320, 240, "scale=320:400:flags=neighbor,scale=320:240:flags=area,setsar=1"},
        {1920, 1200, "scale=1600:1200:flags=neighbor,pad=1920:1200:160:0:black,setsar=1"},  // blocks, bars
        {1920, 1080, "scale=1600:1200:flags=neighbor,scale=1440:1080:flags=area,pad=1920:1080:240:0:black,setsar=1"},
        {800, 1200, "scale=960:600:flags=neighbor,scale=800:600:flags=area,pad=800:1200:0:300:black,setsar=1"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleFilter(c.width, c.height), c.filter) << c.width << "x" << c.height;
}

TEST(RecordingSizeKeepsPixelsSharp, AWideVideoHasThePictureAt4By3BetweenBlackBars) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
    ScratchFolder folder("demo-size");
    constexpr int Frames = 150, Index = 140;  // the boxes move, over a light background
    const Ran ran = RunDemo({"--max-frames", std::to_string(Frames), "--record", "wide.mkv", "--lossless", "--record-size",
                             "1920x1080", "--frames", "frames"},
                            folder.path());
    ASSERT_EQ(ran.exitCode, 0) << ran.errors;
    auto probe = Probe(folder.path() / "wide.mkv", folder.path());
    EXPECT_EQ(probe["streams.stream.0.width"], "1920");
    EXPECT_EQ(probe["streams.stream.0.height"], "1080");
    EXPECT_EQ(probe["streams.stream.0.sample_aspect_ratio"], "1:1");

    const fs::path raw = folder.path() / "frame.rgb";
    RunCommand({"ffmpeg", "-v", "error", "-i", "wide.mkv", "-vf", "select=eq(n\\," + std::to_string(Index) + ")", "-frames:v",
                "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", raw.string()},
               folder.path());
    const std::string video = ReadFile(raw);
    ASSERT_EQ(video.size(), size_t(1920) * 1080 * 3);
    const std::vector<uint8_t> png = ReadPng(folder.path() / "frames" / FrameName(Index)).rgb;
    ASSERT_EQ(png.size(), size_t(320) * 200 * 3);
    auto at = [&video](int x, int y, int c) { return int(uint8_t(video[(size_t(y) * 1920 + size_t(x)) * 3 + size_t(c)])); };

    // The bars: 240 columns each side, black.
    int lit = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x : {0, 120, 239, 1680, 1800, 1919})
            for (int c = 0; c < 3; ++c) lit += at(x, y, c) != 0;
    EXPECT_EQ(lit, 0);
    // The picture: 1440 x 1080 from x = 240, each source pixel 4.5 x 5.4; at the centre of every
    // block the source's colour itself, not a blend with its neighbours.
    int blurred = 0, picture = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int vx = 240 + int((x + 0.5) * 4.5), vy = int((y + 0.5) * 5.4);
            bool same = true;
            for (int c = 0; c < 3; ++c) {
                same = same && std::abs(at(vx, vy, c) - int(png[(size_t(y) * 320 + size_t(x)) * 3 + size_t(c)])) <= 1;
                picture += png[(size_t(y) * 320 + size_t(x)) * 3 + size_t(c)] != 0;
            }
            blurred += !same;
        }
    }
    EXPECT_GT(picture, 1000) << "the frame should show something";
    EXPECT_EQ(blurred, 0) << "of 64000 block centres";
}

}  // namespace
