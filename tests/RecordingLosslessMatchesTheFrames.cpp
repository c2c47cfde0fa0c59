// --lossless: the video decodes to the PNG frames of the same headless run enlarged by the same
// 5 x 6 blocks, pixel for pixel, and the sound to the run's samples placed where they are heard,
// sample for sample; in Matroska (FLAC) and in MP4 (ALAC).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "demovt/ResidentPlayer.h"
#include "host/headless/HeadlessRunner.h"
#include "host/core/Options.h"
#include "host/files/PngWriter.h"
#include "host/core/Session.h"
#include "host/headless/VideoRecorder.h"
#include "machine/Keyboard.h"
#include "machine/VgaCard.h"
#include "show/MainBlock.h"
#include "tests/RecordingCommands.h"

using namespace recording;

namespace {

constexpr double KeyAt = 3;  // shortens the show: its title, boxes, wave text and first picture come early

// When the run hears each tick of music and how many samples it has, from the same run in
// this process: the WAV is these ticks one after another.
std::vector<HeardTick> HeardTicks(uint64_t frames) {
    Options options;
    options.headless = true;
    options.dataDir = DEMO_DATA_DIR;
    Session session(options);
    std::string error;
    std::vector<HeardTick> ticks;
    if (!session.Boot(error) || !session.player()) return ticks;
    session.machine().keyboard().PressAt(FromSeconds(KeyAt), ScheduledKeyScanCode, ScheduledKeyAscii);
    session.player()->SetTickListener([&](const HeardTick& tick) { ticks.push_back(tick); });
    session.machine().vga().AddDisplayObserver([&](const DisplayFrame& frame) {
        if (frame.number + 1 >= frames) session.machine().RequestStop(0);
    });
    session.Run(ShowProgram);
    return ticks;
}

// Reads exactly `size` bytes; false at the end of the stream.
bool ReadExactly(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

struct Case {
    const char* name;
    uint64_t frames;
    const char* audioCodec;
};

class RecordingLosslessMatchesTheFrames : public ::testing::TestWithParam<Case> {};

TEST_P(RecordingLosslessMatchesTheFrames, PictureAndSoundDecodeToWhatTheRunShowedAndPlayed) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
    const Case c = GetParam();
    ScratchFolder folder("demo-lossless");
    const fs::path video = folder.path() / c.name;
    const Ran recorded = RunDemo({"--key-at", std::to_string(KeyAt), "--max-frames", std::to_string(c.frames),
                                  "--record", video.string(), "--lossless"},
                                 folder.path());
    ASSERT_EQ(recorded.exitCode, 0) << recorded.errors;
    // The PNG frames and the sound of a run of its own, not of the recording one.
    const Ran plain = RunDemo({"--key-at", std::to_string(KeyAt), "--max-frames", std::to_string(c.frames), "--frames",
                               "frames", "--wav", "show.wav"},
                              folder.path());
    ASSERT_EQ(plain.exitCode, 0) << plain.errors;

    auto probe = Probe(video, folder.path());
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(probe["streams.stream.1.codec_name"], c.audioCodec);
    ASSERT_EQ(probe["streams.stream.0.width"], "1600");
    ASSERT_EQ(probe["streams.stream.0.height"], "1200");

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ChildSetup toPipe = InFolder(folder.path());
    toPipe.outputFd = pipeFds[1];
    Child decoder = Child::Start({"ffmpeg", "-v", "error", "-i", "file:" + video.string(), "-map", "0:v", "-f",
                                        "rawvideo", "-pix_fmt", "rgb24", "pipe:1"},
                                      toPipe);
    ::close(pipeFds[1]);
    std::vector<uint8_t> decoded(size_t(1600) * 1200 * 3);
    uint64_t frame = 0;
    int differing = 0;
    for (; ReadExactly(pipeFds[0], decoded.data(), decoded.size()); ++frame) {
        RgbImage png;
        png.width = 320, png.height = 200, png.rgb = ReadPngRgb(folder.path() / "frames" / FrameName(frame));
        ASSERT_EQ(png.rgb.size(), size_t(320) * 200 * 3) << "frame " << frame;
        if (EnlargeByBlocks(png, 5, 6).rgb != decoded && ++differing <= 5) ADD_FAILURE() << "frame " << frame << " differs";
    }
    ::close(pipeFds[0]);
    EXPECT_EQ(Finished(decoder, folder.path()).exitCode, 0);
    EXPECT_EQ(frame, c.frames);
    EXPECT_EQ(differing, 0);

    // The sound: each tick's samples at the sample where the run heard it, silence where no tick
    // was (before the music), to the end of the last frame. In this stretch some ticks'
    // interrupts are taken late, after a long operation of the show: their sound still sits
    // where it was heard.
    const std::vector<HeardTick> ticks = HeardTicks(c.frames);
    ASSERT_FALSE(ticks.empty());
    const std::string wav = ReadFile(folder.path() / "show.wav");
    ASSERT_GT(wav.size(), 44u);
    auto wavSample = [&wav](size_t i) { return int16_t(uint8_t(wav[44 + i * 2]) | uint8_t(wav[44 + i * 2 + 1]) << 8); };
    const size_t total = RecordedAudioTimeline::SampleAt(ClockTime(c.frames) * FrameDuration);
    std::vector<int16_t> expected(total * 2, 0);
    size_t fromWav = 0;  // stereo frames of the WAV used so far
    for (const HeardTick& tick : ticks) {
        const size_t at = RecordedAudioTimeline::SampleAt(tick.heardAt);
        for (size_t i = 0; i < tick.frames * 2 && (at * 2 + i) < expected.size(); ++i)
            expected[at * 2 + i] = wavSample(fromWav * 2 + i);
        fromWav += tick.frames;
    }
    ASSERT_EQ(fromWav * 4 + 44, wav.size());
    const std::vector<int16_t> sound = DecodeSound(video, folder.path());
    ASSERT_EQ(sound.size(), expected.size());
    size_t firstDifference = 0;
    while (firstDifference < sound.size() && sound[firstDifference] == expected[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, sound.size()) << "the sound differs from sample " << firstDifference / 2;
}

INSTANTIATE_TEST_SUITE_P(Containers, RecordingLosslessMatchesTheFrames,
                         ::testing::Values(Case{"show.mkv", 330, "flac"}, Case{"show.mp4", 60, "alac"}),
                         [](const ::testing::TestParamInfo<Case>& test) { return std::string(test.param.audioCodec); });

}  // namespace
