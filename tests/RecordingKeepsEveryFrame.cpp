// A recorded show, whole and shortened by a key, read back with ffprobe: one video frame for
// each frame the display took, at the card's exact rate, and sound exactly as long as the
// picture. Recorded small: the counts and durations do not depend on the size.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/headless/HeadlessRunner.h"
#include "host/core/Options.h"
#include "host/core/Session.h"
#include "machine/Keyboard.h"
#include "machine/VgaCard.h"
#include "show/MainBlock.h"
#include "tests/RecordingCommands.h"

using namespace recording;

namespace {

constexpr double FrameRate = 25175000.0 / 359200.0;

// The frames the display takes in the show with a key at `keyAt` seconds (negative: none),
// counted in this process by watching the display.
uint64_t DisplayedFrames(double keyAt) {
    Options options;
    options.headless = true;
    options.dataDir = DEMO_DATA_DIR;
    Session session(options);
    std::string error;
    if (!session.Boot(error)) return 0;
    if (keyAt >= 0) session.machine().keyboard().PressAt(FromSeconds(keyAt), ScheduledKeyScanCode, ScheduledKeyAscii);
    uint64_t frames = 0;
    session.machine().vga().AddDisplayObserver([&](const DisplayFrame&) { ++frames; });
    session.Run(ShowProgram);
    return frames;
}

TEST(RecordingKeepsEveryFrame, TheShowWholeAndShortenedByAKey) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
    ScratchFolder folder("demo-whole-show");
    struct Case {
        const char* what;
        double keyAt;
    } cases[] = {{"the whole show", -1}, {"a key at 30 s", 30}};
    for (const Case& c : cases) {
        const uint64_t displayed = DisplayedFrames(c.keyAt);
        ASSERT_GT(displayed, 1000u) << c.what;
        std::vector<std::string> args = {"--record", "show.mp4", "--record-size", "320x240"};
        if (c.keyAt >= 0) args.insert(args.end(), {"--key-at", std::to_string(c.keyAt)});
        const Ran ran = RunDemo(args, folder.path());
        ASSERT_EQ(ran.exitCode, 0) << c.what << ": " << ran.errors;

        auto probe = Probe(folder.path() / "show.mp4", folder.path());
        ASSERT_EQ(probe["streams.stream.0.codec_type"], "video") << c.what;
        ASSERT_EQ(probe["streams.stream.1.codec_type"], "audio") << c.what;
        EXPECT_EQ(probe["streams.stream.0.nb_read_frames"], std::to_string(displayed)) << c.what;
        EXPECT_EQ(probe["streams.stream.0.r_frame_rate"], "125875/1796") << c.what;  // 25175000/359200, reduced
        const double video = std::stod(probe["streams.stream.0.duration"]);
        const double audio = std::stod(probe["streams.stream.1.duration"]);
        EXPECT_NEAR(video, double(displayed) / FrameRate, 1e-3) << c.what;
        EXPECT_LE(std::abs(audio - video), 1 / FrameRate) << c.what << ": audio " << audio << " s, video " << video << " s";
    }
}

}  // namespace
