// The recording's sound as one stream from the run's start: each batch at the sample of the
// machine time it is heard, silence in the gaps, nothing written twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/headless/VideoRecorder.h"
#include "tests/support/Files.h"
#include "machine/VgaCard.h"

namespace {

std::vector<StereoFrame> Batch(size_t count, int16_t value) {
    return std::vector<StereoFrame>(count, StereoFrame{value, int16_t(-value)});
}

size_t CountNonSilent(const std::vector<StereoFrame>& out, size_t from, size_t to) {
    size_t count = 0;
    for (size_t i = from; i < to; ++i) count += out[i].left != 0 || out[i].right != 0;
    return count;
}

}  // namespace

TEST(RecordedAudioTimeline, SampleOfATimeRoundsDownToTheSampleItFallsIn) {
    EXPECT_EQ(RecordedAudioTimeline::SampleAt(0), 0u);
    EXPECT_EQ(RecordedAudioTimeline::SampleAt(-5), 0u);
    EXPECT_EQ(RecordedAudioTimeline::SampleAt(ClockUnitsPerSample - 1), 0u);
    EXPECT_EQ(RecordedAudioTimeline::SampleAt(ClockUnitsPerSample), 1u);
    EXPECT_EQ(RecordedAudioTimeline::SampleAt(ClockUnitsPerSecond), 48000u);
    // 70 frames are 70 * 359200 / 25175000 s: 47940.59... samples.
    EXPECT_EQ(RecordedAudioTimeline::SampleAt(70 * FrameDuration), 47940u);
}

TEST(RecordedAudioTimeline, MusicStartingLateIsPrecededBySilenceFromTimeZero) {
    RecordedAudioTimeline timeline;
    std::vector<StereoFrame> out;
    const ClockTime start = 1753 * ClockUnitsPerSample + 7;  // not on a sample boundary
    const auto tick = Batch(960, 1000);
    timeline.Add(start, tick, out);
    timeline.Add(start + 960 * ClockUnitsPerSample, tick, out);
    ASSERT_EQ(out.size(), 1753u + 2 * 960);
    EXPECT_EQ(CountNonSilent(out, 0, 1753), 0u);
    EXPECT_EQ(CountNonSilent(out, 1753, out.size()), 2u * 960);
    EXPECT_EQ(timeline.SamplesPlaced(), out.size());
}

TEST(RecordedAudioTimeline, StoppedMusicLeavesSilenceUntilItIsHeardAgain) {
    RecordedAudioTimeline timeline;
    std::vector<StereoFrame> out;
    const auto tick = Batch(960, -300);
    timeline.Add(0, tick, out);
    timeline.PadTo(5000, out);  // frames displayed while nothing plays
    timeline.Add(8000 * ClockUnitsPerSample, tick, out);
    ASSERT_EQ(out.size(), 8000u + 960);
    EXPECT_EQ(CountNonSilent(out, 0, 960), 960u);
    EXPECT_EQ(CountNonSilent(out, 960, 8000), 0u);
    EXPECT_EQ(out[8000].left, -300);
}

TEST(RecordedAudioTimeline, SoundFromBeforeTheStreamsEndIsNotWrittenTwice) {
    RecordedAudioTimeline timeline;
    std::vector<StereoFrame> out;
    timeline.PadTo(1000, out);
    const auto early = Batch(300, 5);
    timeline.Add(900 * ClockUnitsPerSample, early, out);  // 100 of it lie before 1000
    ASSERT_EQ(out.size(), 1200u);
    EXPECT_EQ(CountNonSilent(out, 0, 1000), 0u);
    EXPECT_EQ(CountNonSilent(out, 1000, 1200), 200u);
    const auto stale = Batch(100, 9);
    timeline.Add(0, stale, out);  // wholly in the past
    EXPECT_EQ(out.size(), 1200u);
    timeline.PadTo(10, out);  // padding never goes back either
    EXPECT_EQ(out.size(), 1200u);
}

TEST(VideoRecorderFrames, EachPixelTakesItsDacColourInEightBits) {
    DisplayFrame frame;
    frame.dac[3 * 7 + 0] = 63;
    frame.dac[3 * 7 + 1] = 32;
    frame.dac[3 * 7 + 2] = 1;
    frame.pixels[0] = 7;
    frame.pixels[64000 - 1] = 7;
    std::vector<uint8_t> rgb(64000 * 3, 0xAA);
    FrameToRgb(frame, rgb.data());
    const uint8_t expected[3] = {255, 130, 4};
    for (size_t pixel : {size_t(0), size_t(63999)}) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(rgb[pixel * 3 + size_t(c)], expected[c]) << pixel << " " << c;
    }
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rgb[3 + size_t(c)], 0) << "pixel 1 shows entry 0, black";
}

// The sound ends exactly with the last frame, even when a tick brought sound past it and the
// sound before that end had not yet gone to ffmpeg: none of it is lost with the part cut off.
// The stand-in for ffmpeg reads both inputs and writes the number of sound bytes as its output.
TEST(VideoRecorderSound, ReachesFfmpegWholeUpToTheLastFramesEnd) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(testing::TempDir()) / "recorder-sound-end";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path counter = folder / "count-sound";
    WriteFile(counter, "#!/bin/sh\nfor out; do :; done\ncat <&3 >/dev/null &\nwc -c <&4 | tr -d ' \\n' > \"${out#file:}\"\nwait\n");
    fs::permissions(counter, fs::perms::owner_all);

    VideoRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Start((folder / "out.mkv").string(), RecordingSettings{}, error, counter.string())) << error;
    DisplayFrame frame;
    recorder.AddFrame(frame);
    // Ten frames' sound and 456 samples more, heard from time 0, while one frame is in: only
    // that frame's share can go at once; the frames after it go without sound (fewer than the
    // recorder holds back, so nothing is sent with them).
    const uint64_t frames = 10, end = RecordedAudioTimeline::SampleAt(ClockTime(frames) * FrameDuration);
    const auto sound = Batch(size_t(end) + 456, 700);
    recorder.AddAudio(0, sound);
    for (uint64_t n = 1; n < frames; ++n) {
        frame.number = n;
        recorder.AddFrame(frame);
    }
    ASSERT_TRUE(recorder.Finish(error)) << error;
    ASSERT_TRUE(recorder.Commit(error)) << error;
    EXPECT_EQ(recorder.SamplesSent(), end);
    EXPECT_EQ(ReadFile(folder / "out.mkv"), std::to_string(end * sizeof(StereoFrame)));
    fs::remove_all(folder);
}
