// Outputs that cannot be written whole: a disk that fills (a file size limit, a small tmpfs), a
// folder that refuses files, sizes and names that do not suit, and a run ended by SIGINT or
// SIGTERM. Each ends with one line and a non-zero exit code, nothing under the name asked for
// (a file there from before stays as it was) and no temporary file left in the folder.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/RecordingCommands.h"

using namespace recording;

namespace {

struct Output {
    const char* what;
    std::vector<std::string> args;  // after --headless; the output is named "out..." in the folder
    const char* name;               // the file or folder asked for
};

// Enough of the show to fill a megabyte several times over in each kind of output.
const Output Outputs[] = {
    {"an MP4 video", {"--max-frames", "3000", "--record", "out.mp4"}, "out.mp4"},
    {"a lossless video", {"--max-frames", "600", "--record", "out.mkv", "--lossless"}, "out.mkv"},
    {"a WAV file", {"--max-frames", "3000", "--wav", "out.wav"}, "out.wav"},
    {"a WAV file beside a video", {"--max-frames", "3000", "--wav", "out.wav", "--record", "v.mp4", "--record-size", "320x240"}, "out.wav"},
    {"PNG frames", {"--max-frames", "400", "--frames", "out"}, "out"},
};

std::string Hidden(const fs::path& folder) {
    std::string found;
    for (const std::string& name : Names(folder))
        if (name[0] == '.' && name != ".stderr") found += name + " ";
    return found;
}

// A failed run: one line naming the output and `reason`, a non-zero exit, no file of the name
// but the one there before, nothing temporary.
void ExpectCleanFailure(const Ran& ran, const Output& output, const fs::path& folder, const std::string& reason) {
    EXPECT_NE(ran.exitCode, 0) << output.what;
    EXPECT_EQ(Lines(ran.errors), 1u) << output.what << ": " << ran.errors;
    EXPECT_NE(ran.errors.find("cannot write"), std::string::npos) << output.what << ": " << ran.errors;
    EXPECT_NE(ran.errors.find(reason), std::string::npos) << output.what << ": " << ran.errors;
    EXPECT_EQ(Hidden(folder), "") << output.what;
    const fs::path asked = folder / output.name;
    if (fs::is_directory(asked)) {
        // Frames: every picture under its own name is whole; the one that did not fit is absent.
        size_t pictures = 0;
        for (const std::string& name : Names(asked)) {
            ++pictures;
            EXPECT_NE(name[0], '.') << output.what << ": " << name << " left behind";
            if (name[0] != '.') {
                EXPECT_EQ(ReadPng(asked / name).rgb.size(), size_t(320) * 200 * 3) << name;
            }
        }
        EXPECT_LT(pictures, 400u) << output.what << ": the run should have stopped";
    } else {
        EXPECT_EQ(ReadFile(asked), "there before") << output.what << ": the file of that name was touched";
    }
    for (const char* other : {"v.mp4"}) EXPECT_FALSE(fs::exists(folder / other)) << output.what;
}

void PlaceOld(const fs::path& folder, const Output& output) {
    if (std::string(output.name) == "out") return;
    std::ofstream(folder / output.name) << "there before";
}

class RecordingLeavesNoHalfWrittenFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
    }
};

TEST_F(RecordingLeavesNoHalfWrittenFile, WhenTheFileSizeLimitIsReached) {
    for (const Output& output : Outputs) {
        ScratchFolder folder("demo-file-limit");
        PlaceOld(folder.path(), output);
        // A megabyte; a frame's picture is about one kilobyte, so for frames a limit that the
        // plainest pictures pass and most others do not.
        const long long limit = std::string(output.name) == "out" ? 900 : 1 << 20;
        RunOptions limits;
        limits.fileSizeLimit = limit;
        const Ran ran = RunDemo(output.args, folder.path(), limits);
        ExpectCleanFailure(ran, output, folder.path(), "File too large");
    }
}

TEST_F(RecordingLeavesNoHalfWrittenFile, WhenASmallDiskFills) {
    ScratchFolder folder("demo-full-disk");
    const fs::path disk = folder.path() / "disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno) << " (the file size limit still runs)";
    for (const Output& output : Outputs) {
        // Run beside the disk (its own messages must have room), writing onto it.
        PlaceOld(disk, output);
        std::vector<std::string> args = output.args;
        for (std::string& arg : args)
            if (arg.rfind("out", 0) == 0 || arg == "v.mp4") arg = "disk/" + arg;
        const Ran ran = RunDemo(args, folder.path());
        ExpectCleanFailure(ran, output, disk, "No space left on device");
        fs::remove_all(disk / output.name);
    }
    ::umount2(disk.c_str(), MNT_DETACH);
}

TEST_F(RecordingLeavesNoHalfWrittenFile, WhenTheFolderTakesNoFile) {
    ScratchFolder folder("demo-unwritable");
    std::ofstream(folder.path() / "file") << "a file, not a folder";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"video", {"--record", "file/a.mp4"}, "cannot write file/a.mp4: Not a directory"},
        {"WAV", {"--wav", "file/a.wav"}, "cannot write file/a.wav: Not a directory"},
        {"WAV beside a video", {"--record", "a.mp4", "--wav", "file/a.wav"}, "cannot write file/a.wav: Not a directory"},
        {"frames", {"--frames", "file/frames"}, "cannot write file/frames: Not a directory"},
        {"a folder as the video's name", {"--record", "."}, "cannot write .: Is a directory"},
        {"missing folder", {"--record", "no/such/a.mp4"}, "cannot write no/such/a.mp4: No such file or directory"},
    };
    for (const Case& c : cases) {
        const auto before = std::chrono::steady_clock::now();
        const Ran ran = RunDemo(c.args, folder.path());
        EXPECT_NE(ran.exitCode, 0) << c.what;
        EXPECT_EQ(ran.errors, std::string("demo: ") + c.says + "\n") << c.what;
        // Said before the show runs, not after it.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << c.what;
        EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{".stderr", "file"})) << c.what;
    }
    if (::geteuid() != 0) {
        fs::create_directories(folder.path() / "locked");
        fs::permissions(folder.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        const Ran ran = RunDemo({"--record", "locked/a.mp4"}, folder.path());
        EXPECT_EQ(ran.errors, "demo: cannot write locked/a.mp4: Permission denied\n");
        EXPECT_NE(ran.exitCode, 0);
        fs::permissions(folder.path() / "locked", fs::perms::owner_all);
    }
}

TEST_F(RecordingLeavesNoHalfWrittenFile, SizesAndNamesThatDoNotSuitAreRefusedAtOnce) {
    ScratchFolder folder("demo-refused");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--record", "a.mp4", "--record-size", "1601x1200"}, "--record-size takes an even WIDTHxHEIGHT"},
        {{"--record", "a.mp4", "--record-size", "0x0"}, "--record-size takes an even WIDTHxHEIGHT"},
        {{"--record", "a.mp4", "--record-size", "100000x2"}, "--record-size takes an even WIDTHxHEIGHT"},
        {{"--record", "a.mp4", "--record-size", "640x"}, "--record-size takes an even WIDTHxHEIGHT"},
        {{"--record-size", "640x480"}, "--record-size goes with --record FILE"},
        {{"--lossless", "--wav", "a.wav"}, "--lossless goes with --record FILE"},
        {{"--record", "a.avi", "--lossless"}, "cannot record a.avi lossless: name a .mkv, .mp4, .m4v or .mov file"},
    };
    for (const Case& c : cases) {
        const Ran ran = RunDemo(c.args, folder.path());
        EXPECT_NE(ran.exitCode, 0) << c.says;
        EXPECT_EQ(Lines(ran.errors), 1u) << ran.errors;
        EXPECT_NE(ran.errors.find(c.says), std::string::npos) << ran.errors;
        EXPECT_EQ(Names(folder.path()), std::vector<std::string>{".stderr"}) << c.says;
    }
}

// Every signal that ends a program by default, each as SIGTERM: a closed terminal (SIGHUP),
// SIGQUIT, a reader gone (SIGPIPE), a timer (SIGALRM) and the user signals included.
TEST_F(RecordingLeavesNoHalfWrittenFile, WhenTheRunIsEndedByASignal) {
    const rlimit noCore{0, 0};  // SIGQUIT's core would be a file in the folder
    ::setrlimit(RLIMIT_CORE, &noCore);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGRTMIN}) {
        ScratchFolder folder("demo-signalled");
        std::ofstream(folder.path() / "a.mp4") << "there before";
        Child demo = Child::Start({DEMO_BINARY, "--headless", "--record", "a.mp4", "--wav", "a.wav"}, InFolder(folder.path()));
        // Until the video's temporary file has grown: ffmpeg is writing it.
        bool writing = false;
        for (int i = 0; i < 600 && !writing; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const std::string& name : Names(folder.path()))
                if (name.rfind(".a.partial-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".mp4" &&
                    fs::file_size(folder.path() / name) > 100000)
                    writing = true;
        }
        EXPECT_TRUE(writing) << "the recording never started writing";
        const std::vector<std::string> during = Names(folder.path());
        EXPECT_EQ(std::count_if(during.begin(), during.end(), [](const std::string& name) { return name.rfind(".a.partial-", 0) == 0; }), 2)
            << "the video's and the sound's temporary files while it runs";
        ::kill(demo.pid, signal);
        const Ran ran = Finished(demo, folder.path());
        EXPECT_EQ(ran.exitCode, 128 + signal) << ran.errors;
        // Nothing goes on writing after the program has gone.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{".stderr", "a.mp4"})) << "signal " << signal;
        EXPECT_EQ(ran.errors, "") << "signal " << signal;
        EXPECT_EQ(ReadFile(folder.path() / "a.mp4"), "there before");
    }
}

// The show's console into a pipe whose reader has gone: SIGPIPE ends the run as any signal
// does, without a file. (The player left out, the show writes its message at once.)
TEST_F(RecordingLeavesNoHalfWrittenFile, WhenStandardOutputsReaderHasGone) {
    ScratchFolder folder("demo-no-reader");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    RunOptions options;
    options.outputFd = ends[1];
    const Ran ran = RunDemo({"--no-player", "--wav", "a.wav", "--frames", "f"}, folder.path(), options);
    ::close(ends[1]);
    EXPECT_EQ(ran.exitCode, 128 + SIGPIPE) << ran.errors;
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{".stderr", "f"}));
    EXPECT_TRUE(Names(folder.path() / "f").empty());
}

// Standard error a pipe whose reader has gone: the first progress line (a log's, after ten
// seconds) raises SIGPIPE while ffmpeg runs, which ends the run as any ending signal does; the
// run is whole or absent either way (a machine fast enough to finish first writes no line).
TEST_F(RecordingLeavesNoHalfWrittenFile, WhenStandardErrorsReaderHasGone) {
    ScratchFolder folder("demo-no-error-reader");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    ChildSetup setup;
    setup.directory = folder.path();
    setup.outputFile = "/dev/null";
    setup.errorsFile = "/proc/self/fd/" + std::to_string(ends[1]);  // opened in the child, then closed
    const auto before = std::chrono::steady_clock::now();
    Child demo = Child::Start({DEMO_BINARY, "--headless", "--wav", "a.wav", "--frames", "f", "--record", "v.mkv",
                               "--record-size", "320x240"},
                              setup);
    ::close(ends[1]);
    const int exitCode = ExitCode(demo.Wait());
    const auto took = std::chrono::steady_clock::now() - before;
    if (exitCode == 0) {
        EXPECT_LT(took, std::chrono::seconds(10)) << "a progress line was due: SIGPIPE should have ended the run";
        EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"a.wav", "f", "v.mkv"}));
        return;
    }
    EXPECT_EQ(exitCode, 128 + SIGPIPE);
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"f"});
    for (const std::string& name : Names(folder.path() / "f")) {
        EXPECT_NE(name[0], '.') << name << " left behind";
        EXPECT_EQ(ReadPng(folder.path() / "f" / name).rgb.size(), size_t(320) * 200 * 3) << name;
    }
}

// SIGKILL cannot be caught: the temporary files it leaves go with the next run into the same
// folder, and only those of runs that are gone. One of a live process stays.
TEST_F(RecordingLeavesNoHalfWrittenFile, ALaterRunRemovesWhatAKilledRunLeft) {
    ScratchFolder folder("demo-killed");
    Child demo = Child::Start({DEMO_BINARY, "--headless", "--record", "a.mp4", "--wav", "a.wav"}, InFolder(folder.path()));
    std::vector<std::string> left;
    for (int i = 0; i < 600 && left.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left.clear();
        for (const std::string& name : Names(folder.path()))
            if (name.rfind(".a.partial-", 0) == 0) left.push_back(name);
    }
    ASSERT_EQ(left.size(), 2u) << "the run never started writing";
    ::kill(demo.pid, SIGKILL);
    demo.Wait();
    const std::string alive = ".mine.partial-" + std::to_string(::getpid()) + ".wav";
    std::ofstream(folder.path() / alive) << "a live run's";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // ffmpeg ends once its inputs close
    std::vector<std::string> expected = {alive, left[0], left[1], ".stderr"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(folder.path()), expected);

    const Ran later = RunDemo({"--max-frames", "3", "--wav", "b.wav"}, folder.path());
    EXPECT_EQ(later.exitCode, 0) << later.errors;
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{alive, ".stderr", "b.wav"}));
}

}  // namespace
