// `demo --headless --record FILE`: a short run of the show as a video, read back with ffprobe
// and ffmpeg: the card's exact frame rate, one video frame per displayed frame, 4:3 at
// 1600 x 1200, the sound from the run's start; names with shell characters written as given;
// one line and a non-zero exit code when ffmpeg is missing or fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "demovt/ResidentPlayer.h"
#include "host/core/Options.h"
#include "host/core/Session.h"
#include "host/headless/VideoRecorder.h"
#include "show/MainBlock.h"
#include "tests/RecordingCommands.h"

namespace fs = std::filesystem;

namespace {

constexpr int RunFrames = 140;
constexpr double FrameRate = 25175000.0 / 359200.0;

using recording::DecodeSound;
using recording::HaveFfmpeg;
using recording::Lines;
using recording::Probe;

struct Ran {
    int exitCode = -1;
    std::string errors;  // what the program wrote on stderr, every line of it
};

// Runs a program in `directory`, with `path` as PATH when given; its standard output goes to
// `output` when given.
Ran RunCommand(const std::vector<std::string>& args, const fs::path& directory, const fs::path& output = {},
        const std::string& path = {}) {
    RunOptions options;
    options.outputFile = output;
    if (!path.empty()) options.environment = {"PATH=" + path};
    const ProgramRun run = recording::RunInFolder(args, directory, options);
    return Ran{run.exitCode, run.err};
}

// Video frame `index` as 1600 x 1200 RGB.
std::vector<uint8_t> DecodeFrame(const fs::path& file, int index, const fs::path& directory) {
    const fs::path out = directory / ".frame";
    RunCommand({"ffmpeg", "-v", "error", "-i", "file:" + file.string(), "-vf", "select=eq(n\\," + std::to_string(index) + ")",
         "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", "file:" + out.string()},
        directory);
    const std::string bytes = ReadFile(out);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Mean difference per component between the video frame (at the centre of each 5 x 6 block)
// and a 320 x 200 PNG frame.
double MeanDifference(const std::vector<uint8_t>& video, const std::vector<uint8_t>& png) {
    double sum = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const size_t v = (size_t(y * 6 + 3) * 1600 + size_t(x * 5 + 2)) * 3;
            const size_t p = (size_t(y) * 320 + size_t(x)) * 3;
            for (int c = 0; c < 3; ++c) sum += std::abs(int(video[v + size_t(c)]) - int(png[p + size_t(c)]));
        }
    }
    return sum / (320.0 * 200 * 3);
}

class VideoRecorderWritesTheRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!HaveFfmpeg()) return;
        directory_ = new fs::path(fs::temp_directory_path() / ("demo-record-" + std::to_string(getpid())));
        fs::create_directories(*directory_ / "frames");
        // One run gives the video, its frames as PNG and its sound as WAV.
        run_ = new Ran(RunCommand({DEMO_BINARY, "--headless", "--max-frames", std::to_string(RunFrames), "--record", "show.mp4",
                            "--frames", "frames", "--wav", "show.wav"},
                           *directory_));
    }
    static void TearDownTestSuite() {
        if (directory_) fs::remove_all(*directory_);
        delete directory_;
        delete run_;
        directory_ = nullptr;
        run_ = nullptr;
    }
    void SetUp() override {
        if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
    }
    static fs::path Dir() { return *directory_; }

    static fs::path* directory_;
    static Ran* run_;
};

fs::path* VideoRecorderWritesTheRun::directory_ = nullptr;
Ran* VideoRecorderWritesTheRun::run_ = nullptr;

TEST_F(VideoRecorderWritesTheRun, OneVideoFrameForEachDisplayedFrameAtTheCardsExactRate) {
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    auto probe = Probe(Dir() / "show.mp4", Dir());
    ASSERT_EQ(probe["streams.stream.0.codec_type"], "video");
    EXPECT_EQ(probe["streams.stream.0.r_frame_rate"], "125875/1796");  // 25175000/359200, reduced
    EXPECT_EQ(probe["streams.stream.0.nb_read_frames"], std::to_string(RunFrames));
    EXPECT_NEAR(std::stod(probe["streams.stream.0.duration"]), RunFrames / FrameRate, 1e-4);
    EXPECT_EQ(probe["streams.stream.0.width"], "1600");
    EXPECT_EQ(probe["streams.stream.0.height"], "1200");
    EXPECT_EQ(probe["streams.stream.0.sample_aspect_ratio"], "1:1");
    EXPECT_EQ(probe["streams.stream.0.display_aspect_ratio"], "4:3");
}

TEST_F(VideoRecorderWritesTheRun, TheSoundLastsAsLongAsThePictureAndIsTheRunsOwn) {
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    auto probe = Probe(Dir() / "show.mp4", Dir());
    ASSERT_EQ(probe["streams.stream.1.codec_type"], "audio");
    EXPECT_EQ(probe["streams.stream.1.sample_rate"], "48000");
    EXPECT_EQ(probe["streams.stream.1.channels"], "2");
    // Within one AAC block of the picture's length.
    EXPECT_NEAR(std::stod(probe["streams.stream.1.duration"]), RunFrames / FrameRate, 1024.0 / 48000);

    // --wav beside --record is what --wav alone writes.
    const fs::path alone = Dir() / "alone.wav";
    ASSERT_EQ(RunCommand({DEMO_BINARY, "--headless", "--max-frames", std::to_string(RunFrames), "--wav", alone.string()}, Dir())
                  .exitCode,
              0);
    const std::string wav = ReadFile(Dir() / "show.wav");
    EXPECT_GT(wav.size(), 44u + 4 * 48000);
    EXPECT_TRUE(wav == ReadFile(alone)) << "the WAV written while recording differs";
}

// The machine time at which the run's first tick of music is heard, from the same show run in
// this process with the player's tick listener.
ClockTime FirstTickHeard() {
    Options options;
    options.headless = true;
    options.dataDir = DEMO_DATA_DIR;
    Session session(options);
    std::string error;
    if (!session.Boot(error) || !session.player()) return -1;
    ClockTime first = -1;
    session.player()->SetTickListener([&](const HeardTick& tick) {
        if (first < 0) first = tick.heardAt;
    });
    session.machine().vga().AddDisplayObserver([&](const DisplayFrame& frame) {
        if (frame.number + 1 >= RunFrames) session.machine().RequestStop(0);
    });
    session.Run(ShowProgram);
    return first;
}

TEST_F(VideoRecorderWritesTheRun, TheMusicSitsAtTheTimeTheRunHeardIt) {
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    const ClockTime heard = FirstTickHeard();
    ASSERT_GT(heard, 0);
    const int64_t expected = int64_t(RecordedAudioTimeline::SampleAt(heard));
    // The WAV starts with the first tick; find where it lies best in the recording's sound.
    const auto recorded = DecodeSound(Dir() / "show.mp4", Dir(), 1);
    const auto wav = DecodeSound(Dir() / "show.wav", Dir(), 1);
    const size_t span = 24000;
    ASSERT_GT(wav.size(), span);
    ASSERT_GT(recorded.size(), size_t(expected) + 2000 + span);
    int64_t best = -1;
    double bestError = 0;
    for (int64_t offset = std::max<int64_t>(0, expected - 2000); offset <= expected + 2000; ++offset) {
        double error = 0;
        for (size_t i = 0; i < span; i += 4) {
            const double d = double(recorded[size_t(offset) + i]) - double(wav[i]);
            error += d * d;
        }
        if (best < 0 || error < bestError) best = offset, bestError = error;
    }
    EXPECT_NEAR(double(best), double(expected), 2.0) << "the music starts at sample " << expected;
    int loudest = 0;
    for (int64_t i = 0; i + 64 < expected; ++i) loudest = std::max(loudest, std::abs(int(recorded[size_t(i)])));
    EXPECT_LE(loudest, 16) << "silence before the music";
}

TEST_F(VideoRecorderWritesTheRun, VideoFrameNShowsDisplayFrameN) {
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    // Frames where the picture moves: each must match its own PNG better than its neighbours'.
    int compared = 0;
    for (int index = 20; index < RunFrames - 1; index += 17) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.png", index);
        const auto own = ReadPngRgb(Dir() / "frames" / name);
        std::snprintf(name, sizeof name, "%05d.png", index - 1);
        const auto previous = ReadPngRgb(Dir() / "frames" / name);
        std::snprintf(name, sizeof name, "%05d.png", index + 1);
        const auto next = ReadPngRgb(Dir() / "frames" / name);
        ASSERT_FALSE(own.empty() || previous.empty() || next.empty());
        const auto video = DecodeFrame(Dir() / "show.mp4", index, Dir());
        ASSERT_EQ(video.size(), size_t(1600) * 1200 * 3);
        const double mine = MeanDifference(video, own);
        EXPECT_LT(mine, 3.0) << "frame " << index;
        if (own != previous && own != next) {
            EXPECT_LT(mine, MeanDifference(video, previous)) << "frame " << index;
            EXPECT_LT(mine, MeanDifference(video, next)) << "frame " << index;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0) << "no moving frames to tell apart";
}

TEST_F(VideoRecorderWritesTheRun, WithoutThePlayerTheSoundIsSilenceAsLongAsThePicture) {
    // The show ends at once with "DEMOVT not detected!" and its own exit code; the video of
    // those frames still has its sound, silent.
    const Ran ran = RunCommand({DEMO_BINARY, "--headless", "--no-player", "--record", "quiet.mp4"}, Dir());
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.errors, "");
    auto probe = Probe(Dir() / "quiet.mp4", Dir());
    ASSERT_EQ(probe["streams.stream.1.codec_type"], "audio");
    const int frames = std::stoi(probe["streams.stream.0.nb_read_frames"]);
    EXPECT_GT(frames, 0);
    const auto sound = DecodeSound(Dir() / "quiet.mp4", Dir(), 1);
    EXPECT_NEAR(double(sound.size()) / 48000, frames / FrameRate, 1024.0 / 48000);
    int loudest = 0;
    for (int16_t s : sound) loudest = std::max(loudest, std::abs(int(s)));
    EXPECT_LE(loudest, 1);
}

TEST_F(VideoRecorderWritesTheRun, ANameWithShellCharactersIsWrittenAsGiven) {
    const std::string name = "-y; touch hacked 'it''s' \"a\" $(touch hacked2) `touch hacked3` & | *.mp4";
    const Ran ran = RunCommand({DEMO_BINARY, "--headless", "--max-frames", "10", "--record", name}, Dir());
    ASSERT_EQ(ran.exitCode, 0) << ran.errors;
    EXPECT_TRUE(fs::is_regular_file(Dir() / name));
    EXPECT_GT(fs::file_size(Dir() / name), 1000u);
    for (const char* stray : {"hacked", "hacked2", "hacked3", "-y", "file"}) EXPECT_FALSE(fs::exists(Dir() / stray)) << stray;
    EXPECT_EQ(Probe(Dir() / name, Dir())["streams.stream.0.nb_read_frames"], "10");
}

TEST_F(VideoRecorderWritesTheRun, FailuresGiveOneLineAndANonZeroExitCode) {
    const fs::path emptyPath = Dir() / "empty-path";
    fs::create_directories(emptyPath);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string path;
        const char* says;
    } cases[] = {
        {"ffmpeg missing", {"--headless", "--max-frames", "5", "--record", "a.mp4"}, emptyPath.string(), "ffmpeg not found"},
        {"no format for the name", {"--headless", "--max-frames", "5", "--record", "a.notavideo"}, "", "cannot record a.notavideo: a .notavideo file cannot hold a video with its sound"},
        {"folder missing", {"--headless", "--max-frames", "5", "--record", "no/such/folder/a.mp4"}, "", "cannot write no/such/folder/a.mp4: No such file or directory"},
        {"in the window", {"--record", "a.mp4"}, "", "--record works headless only"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {DEMO_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran ran = RunCommand(args, Dir(), {}, c.path);
        EXPECT_NE(ran.exitCode, 0) << c.what;
        EXPECT_EQ(Lines(ran.errors), 1u) << c.what << ": " << ran.errors;
        EXPECT_NE(ran.errors.find(c.says), std::string::npos) << c.what << ": " << ran.errors;
        EXPECT_FALSE(fs::exists(Dir() / "a.mp4")) << c.what;
        EXPECT_FALSE(fs::exists(Dir() / "a.notavideo")) << c.what;
    }
}

}  // namespace
