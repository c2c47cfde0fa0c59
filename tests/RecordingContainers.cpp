// The containers a recording goes into, end to end on build/demo with the system's ffmpeg: each
// one that can hold the video with its sound records both and ends (ffmpeg's muxers wait on one
// stream or the other in their own ways, and a stream held open at the end hung some of them),
// what cannot hold both is refused with one line before the run, and an ffmpeg that stops
// reading is given up on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "host/headless/VideoRecorder.h"
#include "tests/RecordingCommands.h"

using namespace recording;

namespace {

class RecordingContainers : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
    }
};

// A hang shows as a failure, not a stuck suite.
RunOptions Limited() {
    RunOptions options;
    options.timeLimit = std::chrono::minutes(2);
    return options;
}

// The video stream's frames as ffprobe counts them, and the kinds of the streams in order.
std::pair<std::string, std::string> VideoFramesAndKinds(const fs::path& file, const fs::path& folder) {
    const auto probed = Probe(file, folder);
    std::string frames, kinds;
    for (int i = 0; i < 3; ++i) {
        const std::string stream = "streams.stream." + std::to_string(i) + ".";
        if (!probed.count(stream + "codec_type")) break;
        kinds += probed.at(stream + "codec_type") + " ";
        if (probed.at(stream + "codec_type") == "video") frames = probed.at(stream + "nb_read_frames");
    }
    return {frames, kinds};
}

const char* const Containers[] = {".mp4", ".m4v", ".mov", ".mkv", ".webm", ".avi",
                                  ".flv", ".ts",  ".mpg", ".mpeg", ".ogv", ".wmv"};

// 70 frames: where .avi and .flv hung, ffmpeg waiting for sound while the program waited for it
// to take the last frames.
TEST_F(RecordingContainers, EachHoldsTheVideoWithItsSoundAndEnds) {
    for (const char* extension : Containers) {
        ScratchFolder folder("demo-container");
        const std::string name = std::string("x") + extension;
        const Ran ran = RunDemo({"--max-frames", "70", "--record", name}, folder.path(), Limited());
        EXPECT_EQ(ran.exitCode, 0) << extension << ": " << ran.errors;
        const auto [frames, kinds] = VideoFramesAndKinds(folder.path() / name, folder.path());
        EXPECT_TRUE(kinds == "video audio " || kinds == "audio video ") << extension << ": " << kinds;
        EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{".probe", ".stderr", name})) << extension;
    }
}

// Every length at the end, around the frames the recorder holds back (16) and the 70 that hung.
TEST_F(RecordingContainers, EveryLengthEnds) {
    for (const char* extension : {".avi", ".flv", ".mp4"}) {
        for (const char* frames : {"1", "2", "16", "17", "69", "70", "71", "150"}) {
            ScratchFolder folder("demo-container-length");
            const std::string name = std::string("x") + extension;
            const Ran ran = RunDemo({"--max-frames", frames, "--record", name}, folder.path(), Limited());
            EXPECT_EQ(ran.exitCode, 0) << extension << " " << frames << ": " << ran.errors;
            EXPECT_EQ(VideoFramesAndKinds(folder.path() / name, folder.path()).first, frames) << extension;
        }
    }
}

// What cannot hold a video with its sound, or cannot be whole or absent, is refused with one line
// of ours before the run (ffmpeg's own was "Error selecting an encoder for stream 0:1").
TEST_F(RecordingContainers, WhatCannotHoldBothIsRefusedBeforeTheRun) {
    ScratchFolder folder("demo-container-refused");
    ASSERT_EQ(::mkfifo((folder.path() / "fifo.mkv").c_str(), 0666), 0);
    const std::string list = "name a .mp4, .m4v, .mov, .mkv, .webm, .avi, .flv, .ts, .mpg, .mpeg, .ogv or .wmv file";
    struct Case {
        const char* name;
        std::string line;
    } cases[] = {
        {"x.gif", "cannot record x.gif: a .gif file cannot hold a video with its sound; " + list},
        {"x.wav", "cannot record x.wav: a .wav file cannot hold a video with its sound; " + list},
        {"x.PNG", "cannot record x.PNG: a .PNG file cannot hold a video with its sound; " + list},
        {"x.y4m", "cannot record x.y4m: a .y4m file cannot hold a video with its sound; " + list},
        {"video", "cannot record video: its name has no extension to choose a container by; " + list},
        {"fifo.mkv", "cannot record fifo.mkv: it is a FIFO, a pipe or a socket; a video goes into a file"},
    };
    for (const Case& c : cases) {
        const auto before = std::chrono::steady_clock::now();
        const Ran ran = RunDemo({"--record", c.name}, folder.path(), Limited());
        EXPECT_EQ(ran.exitCode, 1) << c.name;
        EXPECT_EQ(ran.errors, "demo: " + c.line + "\n");
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << c.name << ": not before the run";
        EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{".stderr", "fifo.mkv"})) << c.name;
    }
    EXPECT_TRUE(fs::is_fifo(folder.path() / "fifo.mkv"));
}

// An ffmpeg that takes nothing (here one that sleeps with its inputs open) fails the recording
// after VideoRecorder::StallLimit, with nothing left behind, instead of holding the run for ever.
TEST_F(RecordingContainers, AnFfmpegThatStopsReadingIsGivenUpOn) {
    ScratchFolder folder("demo-container-stalled");
    const fs::path bin = folder.path() / "bin";
    fs::create_directories(bin);
    WriteFile(bin / "ffmpeg", "#!/bin/sh\nexec sleep 600\n");
    fs::permissions(bin / "ffmpeg", fs::perms(0755));
    RunOptions options;
    options.environment = {"PATH=" + bin.string() + ":" + std::getenv("PATH")};
    options.timeLimit = std::chrono::minutes(2);
    const auto before = std::chrono::steady_clock::now();
    const Ran ran = RunDemo({"--max-frames", "300", "--record", "a.mp4", "--wav", "a.wav"}, folder.path(), options);
    const auto took = std::chrono::steady_clock::now() - before;
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(VideoRecorder::StallLimit).count();
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.errors, "demo: ffmpeg could not record a.mp4: it took nothing for " + std::to_string(limit) + " s\n");
    EXPECT_GE(took, VideoRecorder::StallLimit);
    EXPECT_LT(took, VideoRecorder::StallLimit + std::chrono::seconds(15));
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{".stderr", "bin"}));
}

}  // namespace
