// The command line and the files a user already has, end to end on build/demo: numbers outside
// their range, options outside their mode, and outputs that name a device, a FIFO, a link, a
// folder or a frames folder in use. Each refusal is one line and a code; nothing that is not the
// program's own is replaced.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "host/core/Options.h"
#include "tests/BadInputRun.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using namespace badinput;

// Refused before anything runs: exit code 2 and this one line.
TEST(BadInputOptions, NumbersNamesAndModesOutsideTheirRangeAreRefusedInOneLine) {
    TempFolder folder("bad-options");
    const std::string file = (folder / "a-file").string();
    WriteFile(file, "not a folder");
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"--headless", "--key-at", "inf"}, "--key-at takes a time in seconds from 0 to 1000000000, not inf"},
        {{"--headless", "--key-at", "1e300"}, "--key-at takes a time in seconds from 0 to 1000000000, not 1e300"},
        {{"--headless", "--key-at", "7.7e9"}, "--key-at takes a time in seconds from 0 to 1000000000, not 7.7e9"},
        {{"--headless", "--key-at", "nan"}, "--key-at takes a time in seconds from 0 to 1000000000, not nan"},
        {{"--headless", "--start", "-1"}, "--start takes a time in seconds from 0 to 1000000000, not -1"},
        {{"--start", "inf"}, "--start takes a time in seconds from 0 to 1000000000, not inf"},
        {{"--headless", "--start", "nan"}, "--start takes a time in seconds from 0 to 1000000000, not nan"},
        {{"--headless", "--start", "1e10"}, "--start takes a time in seconds from 0 to 1000000000, not 1e10"},
        {{"--headless", "--start", "60s"}, "--start takes a time in seconds from 0 to 1000000000, not 60s"},
        {{"--headless", "--start", ""}, "--start takes a time in seconds from 0 to 1000000000, not "},
        {{"--headless", "--key-at-frame", "99999999999999"},
         "--key-at-frame takes a frame number from 0 to 70086302895, not 99999999999999"},
        {{"--headless", "--max-frames", "0", "--record", (folder / "a.mp4").string()},
         "--max-frames takes a number of frames from 1 on, not 0"},
        {{"--headless", "--dir", ""}, "--dir takes a folder, not an empty name"},
        {{"--headless", "--dir", file}, file + ": not a folder (see --dir)"},
        {{"--headless", "--dir", file + "-missing"}, file + "-missing: no such folder (see --dir)"},
        {{"--frames", (folder / "f").string()}, "--frames works headless only (add --headless)"},
        {{"--wav", (folder / "a.wav").string()}, "--wav works headless only (add --headless)"},
        {{"--record", (folder / "a.mp4").string()}, "--record works headless only (add --headless)"},
        {{"--headless", "--window", "800x600"}, "--window works in the window only (leave out --headless)"},
        {{"--headless", "--fullscreen"}, "--fullscreen works in the window only (leave out --headless)"},
    };
    for (const Case& c : cases) {
        const Ran ran = RunDemo(c.args);
        EXPECT_EQ(ran.exitCode, 2) << c.line;
        EXPECT_EQ(ran.err, "demo: " + c.line + "\n");
    }
    EXPECT_EQ(FolderListing(folder.path()).size(), 1u) << "only the file the test made";
}

// The table of options is what --help shows and what the mode check goes by: every option is in
// the program's help, and each that belongs to one front end is refused in the other.
TEST(BadInputOptions, EveryOptionOfTheTableIsInTheHelpAndKeepsToItsMode) {
    const Ran help = RunDemo({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    for (const OptionSpec& spec : OptionTable()) {
        const std::string head = std::string("\n  ") + spec.name + (spec.value ? std::string(" ") + spec.value : "");
        EXPECT_NE(help.out.find(head), std::string::npos) << spec.name;
        if (spec.mode == OptionMode::Both) continue;
        std::vector<std::string> args = {spec.name};
        if (spec.value) args.push_back(spec.mode == OptionMode::Window ? "800x600" : "1600x1200");
        if (std::string(spec.name) == "--lossless" || std::string(spec.name) == "--record-size") {
            args.insert(args.end(), {"--record", "x.mp4"});
        }
        const bool headless = spec.mode == OptionMode::Window;
        if (headless) args.push_back("--headless");
        const Ran ran = RunDemo(args);
        EXPECT_EQ(ran.exitCode, 2) << spec.name;
        EXPECT_EQ(ran.err, "demo: " + std::string(spec.name) +
                               (headless ? " works in the window only (leave out --headless)\n"
                                         : " works headless only (add --headless)\n"));
    }
}

TEST(BadInputOptions, ACutRunCountsItsFramesInGoodEnglish) {
    const Ran ran = RunDemo({"--headless", "--max-frames", "1"});
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.err, "demo: run cut after 1 frame (--max-frames)\n");
}

TEST(BadInputOutputs, AVideoNamedOnlyByItsExtensionIsRecorded) {
    if (!FindProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
    TempFolder folder("record-dotfile");
    const Ran ran = RunDemo({"--headless", "--max-frames", "3", "--record", (folder / ".mp4").string()});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ReadFile(folder / ".mp4").substr(4, 4), "ftyp") << "an MP4 under the name asked for";
    EXPECT_EQ(FolderListing(folder.path()).size(), 1u);
}

// A FIFO, a device and a link's target take the output; the nodes and the link stay what they
// were. The nodes are made in the test's own folder.
TEST(BadInputOutputs, NodesAndLinksAreWrittenNeverReplaced) {
    TempFolder folder("outputs-nodes");
    const fs::path fifo = folder / "fifo.wav", link = folder / "link.wav", target = folder / "target.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    std::string heard;
    std::thread listener([&] { heard = ReadFile(fifo); });
    fs::create_symlink("target.wav", link);
    const Ran toFifo = RunDemo({"--headless", "--max-frames", "10", "--wav", fifo.string()});
    listener.join();
    EXPECT_EQ(toFifo.exitCode, 0) << toFifo.err;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(heard.substr(0, 4), "RIFF");
    EXPECT_GT(heard.size(), 44u) << "a header and the sound of ten frames";

    const Ran toLink = RunDemo({"--headless", "--max-frames", "10", "--wav", link.string()});
    EXPECT_EQ(toLink.exitCode, 0) << toLink.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(IsWholeWav(ReadFile(target)));

    // A device node, as root only: like the system's /dev/null, but ours. In a folder an
    // ordinary user cannot write, where a temporary file could never be made beside it.
    const fs::path closed = folder / "closed", device = closed / "null";
    fs::create_directories(closed);
    if (::geteuid() == 0 && ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        ::chmod(device.c_str(), 0666);
        fs::permissions(closed, fs::perms(0555));
        ShowFolder show;  // one the unprivileged user can read
        const Ran toDevice =
            RunDemo({"--headless", "--dir", show.str(), "--max-frames", "10", "--wav", device.string()}, true);
        EXPECT_EQ(toDevice.exitCode, 0) << toDevice.err;
        struct stat info {};
        ASSERT_EQ(::stat(device.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device is still a device";
        fs::permissions(closed, fs::perms::owner_all);
    }

    const Ran toFolder = RunDemo({"--headless", "--max-frames", "10", "--wav", closed.string()});
    EXPECT_EQ(toFolder.exitCode, 1);
    EXPECT_EQ(toFolder.err, "demo: cannot write " + closed.string() + ": Is a directory\n");
}

// A frames folder is the run's alone: one that holds frames, or that another run is writing
// into, is refused before the show, and the frames in it stay as they were.
TEST(BadInputOutputs, AFramesFolderInUseOrHoldingFramesIsRefused) {
    TempFolder folder("outputs-frames");
    const fs::path frames = folder / "frames", linked = folder / "linked";
    ASSERT_EQ(RunDemo({"--headless", "--max-frames", "3", "--frames", frames.string()}).exitCode, 0);
    const std::string first = ReadFile(frames / "00000.png");
    const Ran again = RunDemo({"--headless", "--max-frames", "1", "--key-at", "0", "--frames", frames.string()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "demo: cannot write " + frames.string() +
                             ": it holds frames already (00000.png); remove them or name another folder\n");
    EXPECT_EQ(ReadFile(frames / "00000.png"), first);
    EXPECT_EQ(FolderListing(frames).size(), 3u);

    // Another run's lock on an empty folder, reached through a link.
    fs::create_directories(folder / "empty");
    fs::create_directory_symlink("empty", linked);
    const int lock = ::open((folder / "empty").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const Ran locked = RunDemo({"--headless", "--max-frames", "1", "--frames", linked.string()});
    ::close(lock);
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_EQ(locked.err, "demo: cannot write " + linked.string() + ": another run is writing frames into it\n");
    const Ran through = RunDemo({"--headless", "--max-frames", "2", "--frames", linked.string()});
    EXPECT_EQ(through.exitCode, 0) << through.err;
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_EQ(FolderListing(folder / "empty").size(), 2u);
}

// A log (standard error not a terminal) of a run long enough to show its progress ends with
// the run's end, not with its last line before it.
TEST(BadInputOutputs, ALogsLastProgressLineIsTheRunsEnd) {
    TempFolder folder("outputs-log");
    // Frames alone now take less than a log's interval: a small video beside them makes the run
    // long enough on any machine this runs on but the fastest.
    std::vector<std::string> args = {"--headless", "--frames", (folder / "frames").string()};
    if (FindProgram("ffmpeg")) args.insert(args.end(), {"--record", (folder / "v.mkv").string(), "--record-size", "320x240"});
    const Ran ran = RunDemo(args);
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    if (ran.err.empty()) GTEST_SKIP() << "the whole run took less than a log's interval here";
    const size_t last = ran.err.rfind('\n', ran.err.size() - 2);
    const std::string lastLine = ran.err.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(lastLine.rfind("demo: 8545/8545 frames (100%)", 0), 0u) << ran.err;
    EXPECT_EQ(lastLine.find("waits"), std::string::npos) << "a run that has ended waits on nothing: " << lastLine;
}

// With no sound card, the window says so in its one line and the sound libraries say nothing.
TEST(BadInputOutputs, NoAudioDeviceIsOneLineWithoutTheLibrarysNoise) {
    const auto xvfb = FindProgram("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";
    TempFolder folder("window-no-audio");
    VirtualDisplay display;
    ASSERT_TRUE(display.Start(*xvfb, (folder / "xvfb.log").string()));
    RunOptions options;
    options.environment = {"DISPLAY=" + display.name(), "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=alsa",
                           "ALSA_CONFIG_PATH=" + (folder / "no-card.conf").string()};
    options.timeLimit = std::chrono::minutes(1);
    WriteFile(folder / "no-card.conf", "pcm.!default { type hw card 9 }\n");
    const ProgramRun run = RunProgram({DEMO_BINARY, "--max-frames", "5"}, folder.path(), options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.rfind("demo: no audio device (", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

}  // namespace
