// --start SECONDS: the run caught up silently to that moment and then shown and heard from the
// frame on screen then, exactly as a run from the beginning shows and plays it: headless, the
// frames (byte for byte, under their own numbers), the WAV and the video from that frame on; in
// the window, the frame of that moment soon after the window opens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/core/Options.h"
#include "host/core/Session.h"
#include "machine/VgaCard.h"
#include "tests/RecordingCommands.h"
#include "tests/support/Files.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using namespace recording;
using namespace std::chrono_literals;

// Mid-fade, 24.2 s in: its frame is 1696 (taken at 24.199 s), and the picture still changes.
constexpr double StartSeconds = 24.2;
constexpr uint64_t StartFrame = 1696;
constexpr uint64_t FramesInAll = 1800;  // both runs cut there

class StartingAnywhere : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("starting-anywhere-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

std::string Samples(const fs::path& wav) {
    const std::string bytes = ReadFile(wav);
    return bytes.size() < 44 ? "" : bytes.substr(44);
}

TEST_F(StartingAnywhere, TheStartFrameIsTheOneOnScreenThen) {
    Options options;
    options.startSeconds = StartSeconds;
    EXPECT_EQ(StartTime(options), ClockTime(StartFrame) * FrameDuration);
    options.startSeconds = 0;
    EXPECT_EQ(StartTime(options), 0);
    options.startSeconds = ToSeconds(ClockTime(StartFrame) * FrameDuration);  // on the frame's time itself
    EXPECT_EQ(StartTime(options), ClockTime(StartFrame) * FrameDuration);
}

TEST_F(StartingAnywhere, HeadlessFramesAndSoundFromThenOnAreThoseOfARunFromTheStart) {
    const std::string cut = std::to_string(FramesInAll);
    ASSERT_EQ(RunDemo({"--max-frames", cut, "--frames", "all", "--wav", "all.wav"}, folder_).exitCode, 0);
    // --max-frames counts the frames written, from the start frame on.
    const Ran started = RunDemo({"--max-frames", std::to_string(FramesInAll - StartFrame), "--start",
                                 std::to_string(StartSeconds), "--frames", "from", "--wav", "from.wav"},
                                folder_);
    ASSERT_EQ(started.exitCode, 0) << started.errors;

    // The frames from the start frame on, under their numbers in the run, and none before.
    size_t frames = 0;
    for (const auto& entry : fs::directory_iterator(folder_ / "from")) {
        const std::string name = entry.path().filename().string();
        ++frames;
        EXPECT_GE(name, FrameName(StartFrame)) << name;
        EXPECT_EQ(ReadFile(entry.path()), ReadFile(folder_ / "all" / name)) << name;
    }
    EXPECT_EQ(frames, FramesInAll - StartFrame);
    EXPECT_NE(ReadFile(folder_ / "from" / FrameName(StartFrame)), ReadFile(folder_ / "from" / FrameName(StartFrame + 20)))
        << "a moment where the picture moves";

    // The sound: the end of the whole run's, from the start frame's time on (a tick across it cut
    // at the first sample heard then).
    const std::string all = Samples(folder_ / "all.wav"), from = Samples(folder_ / "from.wav");
    ASSERT_FALSE(from.empty());
    ASSERT_LT(from.size(), all.size());
    EXPECT_TRUE(all.compare(all.size() - from.size(), from.size(), from) == 0) << "not the end of the whole run's sound";
    const double seconds = double(from.size() / 4) / AudioSampleRate;
    EXPECT_NEAR(seconds, ToSeconds(ClockTime(FramesInAll - StartFrame) * FrameDuration), 0.03);
}

TEST_F(StartingAnywhere, TheVideoHoldsTheFramesFromThenOn) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (Debian: ffmpeg)";
    const std::string cut = std::to_string(FramesInAll);
    const std::vector<std::string> lossless = {"--lossless", "--record-size", "320x200"};
    std::vector<std::string> all = {"--max-frames", cut, "--record", "all.mkv"}, from = all;
    from[1] = std::to_string(FramesInAll - StartFrame);
    from.back() = "from.mkv";
    from.insert(from.end(), {"--start", std::to_string(StartSeconds)});
    all.insert(all.end(), lossless.begin(), lossless.end());
    from.insert(from.end(), lossless.begin(), lossless.end());
    ASSERT_EQ(RunDemo(all, folder_).exitCode, 0);
    const Ran started = RunDemo(from, folder_);
    ASSERT_EQ(started.exitCode, 0) << started.errors;

    const std::vector<std::string> whole = FrameChecksums(folder_ / "all.mkv", "v", folder_);
    const std::vector<std::string> tail = FrameChecksums(folder_ / "from.mkv", "v", folder_);
    ASSERT_EQ(whole.size(), FramesInAll);
    ASSERT_EQ(tail.size(), FramesInAll - StartFrame);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + StartFrame));
    // The sound is as long as the picture: it begins with the video's first frame.
    const std::vector<int16_t> sound = DecodeSound(folder_ / "from.mkv", folder_);
    EXPECT_NEAR(double(sound.size() / 2) / AudioSampleRate, ToSeconds(ClockTime(tail.size()) * FrameDuration), 0.03);
}

// With outputs, the run that would write nothing is refused and leaves nothing; without, it
// says so after the show.
TEST_F(StartingAnywhere, AStartPastTheShowsEndSaysSo) {
    const Ran ran = RunDemo({"--start", "500", "--frames", "none"}, folder_);
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.errors, "demo: the show ended at 121.9 s, before --start 500: nothing to write\n");
    EXPECT_FALSE(fs::exists(folder_ / "none"));
    const Ran bare = RunDemo({"--start", "500"}, folder_);
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_EQ(bare.errors, "demo: the show ended at 121.9 s, before --start 500\n");
}

// The window opens on the moment asked for: 26 s in, a picture that stays on screen until
// 30.8 s, shown within a few seconds of the window opening (catching up takes well under one),
// with the progress line on stderr.
TEST_F(StartingAnywhere, TheWindowShowsTheFrameOfThatMomentSoonAfterItOpens) {
    const std::optional<std::string> xvfb = FindProgram("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb)";
    ASSERT_TRUE(XWindowClient::Available()) << "the tests were built without Xlib (Debian: libx11-dev)";
    constexpr uint64_t Frame = 1822;  // on screen at 26 s
    ASSERT_EQ(RunDemo({"--start", "26", "--max-frames", "1", "--frames", "at"}, folder_).exitCode, 0);
    const std::vector<uint8_t> expected = ReadPngRgb(folder_ / "at" / FrameName(Frame));
    ASSERT_EQ(expected.size(), 320u * 200u * 3u);

    VirtualDisplay display;
    ASSERT_TRUE(display.Start(*xvfb, (folder_ / "xvfb.log").string())) << ReadFile(folder_ / "xvfb.log");
    const std::string log = (folder_ / "demo.log").string();
    Child demo = Child::Start({DEMO_BINARY, "--window", "640x480", "--start", "26"},
                              {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER",
                               "WAYLAND_DISPLAY", "SDL_RENDER_DRIVER"},
                              log);
    struct KillOnExit {
        Child& child;
        ~KillOnExit() { child.Kill(); }
    } killOnExit{demo};

    XWindowClient x;
    ASSERT_TRUE(x.Connect(display.name()));
    unsigned long window = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!(window = x.FindWindow("demo")) && demo.Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_NE(window, 0u) << ReadFile(log);
    const auto opened = std::chrono::steady_clock::now();
    bool shown = false;
    double bestMatch = 0;
    while (!shown && demo.Running() && std::chrono::steady_clock::now() - opened < 4s) {
        RgbImage screen;
        std::this_thread::sleep_for(20ms);
        if (!x.Capture(window, screen) || screen.width != 640 || screen.height != 480) continue;
        // The picture fills the 4:3 window: each source pixel's centre on screen shows its colour.
        size_t same = 0;
        for (int sy = 0; sy < 200; ++sy)
            for (int sx = 0; sx < 320; ++sx) {
                const int x0 = int((sx + 0.5) * 2), y0 = int((sy + 0.5) * 2.4);
                same += std::equal(expected.begin() + (sy * 320 + sx) * 3, expected.begin() + (sy * 320 + sx) * 3 + 3,
                                   screen.rgb.begin() + (size_t(y0) * 640 + x0) * 3);
            }
        bestMatch = std::max(bestMatch, double(same) / 64000);
        shown = same > 64000 * 995 / 1000;
    }
    EXPECT_TRUE(shown) << "best match " << bestMatch << "; demo said:\n" << ReadFile(log);
    demo.Kill();
    const std::string said = ReadFile(log);
    EXPECT_NE(said.find("demo: catching up to 26.0 s: "), std::string::npos) << said;
    EXPECT_NE(said.find("demo: from 26.0 s\n"), std::string::npos) << said;
}

}  // namespace
