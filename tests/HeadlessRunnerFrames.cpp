// The headless runner: frames as PNG files, the frame limit, key presses at a frame or a time,
// and runs that are the same to the byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/headless/HeadlessRunner.h"
#include "host/core/Options.h"
#include "host/files/PngWriter.h"
#include "machine/Machine.h"
#include "machine/RealMode.h"
#include "runtime/Runtime.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

// Bit 3 of port 3DAh is set during vertical retrace. The first loop lets a retrace already in
// progress finish, and the second returns at the start of the next one. Without the first, a call
// made inside a retrace would return at once and two passes of the caller could fall in the same
// frame.
void WaitRetrace() {
    while (InPort(0x3DA) & 0x08) {
    }
    while (!(InPort(0x3DA) & 0x08)) {
    }
}

// A small program in the show's manner: mode 13h, a palette, and per frame a few random runs of
// pixels and a palette entry that follows the frame count, until a key is waiting.
void FramesProgram() {
    InitRuntime(Machine::Current().config().heapBytes);
    Registers regs;
    regs.ax = 0x0013;
    CallInterrupt(0x10, regs);
    // The key test comes before the drawing, so a key that arrives during the retrace wait ends
    // the program before another pass begins.
    for (uint16_t frame = 0; !KeyWaiting(); ++frame) {
        for (int run = 0; run < 20; ++run) {
            // Offsets stay below 63960, so a run of 40 bytes ends at 63998 at the latest, inside
            // the 64000 bytes of the mode 13h screen.
            const uint16_t offset = uint16_t(RandomBelow(64000 - 40));
            StoreBytes(0xA000, offset, 40, uint8_t(RandomBelow(256)));
        }
        // The DAC takes an entry number at 3C8h and then red, green and blue at 3C9h, in that
        // order. Components are six bits wide, hence the modulo 64: frame 70 sets entry 70 with
        // red 6. The entry number itself wraps after 255.
        OutPort(0x3C8, uint8_t(frame));
        OutPort(0x3C9, uint8_t(frame % 64));
        OutPort(0x3C9, uint8_t(RandomBelow(64)));
        OutPort(0x3C9, 63);
        WaitRetrace();
    }
    // A code other than 0 lets the tests tell this exit from a run cut by the frame limit, which
    // returns 0.
    Halt(7);
}

class HeadlessRunner : public ::testing::Test {
protected:
    Options BaseOptions(const std::string& framesName) const {
        Options options;
        options.headless = true;
        options.noPlayer = true;
        options.dataDir = folder_.string();
        if (!framesName.empty()) options.framesDir = (folder_ / framesName).string();
        return options;
    }

    // A directory iterator gives no particular order, so the paths are sorted. The zero-padded
    // names make that the frame order: 00009.png comes before 00010.png.
    std::vector<fs::path> Frames(const std::string& framesName) const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder_ / framesName)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    ScratchFolder scratch_{"demo-headless"};
    // Initialised from scratch_, so it has to stay declared after it.
    fs::path folder_ = scratch_.path();
};

TEST_F(HeadlessRunner, TwoRunsGiveByteIdenticalFramesAndTheLimitCutsTheRun) {
    Options first = BaseOptions("first");
    first.maxFrames = 40;
    Options second = BaseOptions("second");
    second.maxFrames = 40;
    EXPECT_EQ(RunHeadless(first, FramesProgram), 0);  // cut: the program itself never ends
    EXPECT_EQ(RunHeadless(second, FramesProgram), 0);
    const std::vector<fs::path> a = Frames("first"), b = Frames("second");
    // Checked with ASSERT because the lines below call front() and back() and index both lists up
    // to 39.
    ASSERT_EQ(a.size(), 40u);
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ(a.front().filename(), "00000.png");
    EXPECT_EQ(a.back().filename(), "00039.png");
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(ReadFile(a[i]), ReadFile(b[i])) << a[i].filename();
    // Two runs of an unchanging picture would also match byte for byte; this shows that the
    // comparison above had something to compare.
    EXPECT_NE(ReadFile(a[10]), ReadFile(a[11]));  // the frames do change
}

// Runs the same program with keys set by frame, by time and by two frames at once, and counts the
// PNG files left behind. Frames count from 0, so a key at frame 25 leaves 00000 to 00025, which is
// 26 files. Half a second at 70.086 frames a second is 35.04 frames, cut to 35, plus one: 36. With
// 90 and 12 the earlier key decides although it is listed second, giving 13.
TEST_F(HeadlessRunner, AKeyAtAFrameOrATimeEndsTheProgramThere) {
    struct Case {
        std::vector<uint64_t> frames;
        std::vector<double> seconds;
        size_t expectedFrames;  // frames displayed before the program's exit
    };
    // The key arrives as frame N is taken; the program sees it after its next retrace wait, in
    // frame N, and exits before frame N + 1.
    const Case cases[] = {
        {{25}, {}, 26},
        {{}, {0.5}, size_t(0.5 * 70.086) + 1},
        {{90, 12}, {}, 13},
    };
    for (const Case& c : cases) {
        Options options = BaseOptions("keys");
        options.keyAtFrames = c.frames;
        options.keyAtSeconds = c.seconds;
        // A limit well past the expected ends: if the key never came, the run would stop with code
        // 0 and fail the next check instead of going on for ever.
        options.maxFrames = 200;
        EXPECT_EQ(RunHeadless(options, FramesProgram), 7);
        EXPECT_EQ(Frames("keys").size(), c.expectedFrames);
        // The cases share one folder name. Files left from the 36-frame case would otherwise be
        // counted in the 13-frame one.
        fs::remove_all(folder_ / "keys");
    }
}

// First the scaling of six-bit components, then one hand-made frame written and read back.
// Multiplying by four would turn 63 into 252 and 21 into 84; the expected 255 and 85 require the
// full range to be reached.
TEST_F(HeadlessRunner, FramesArePngsOfTheDacColoursScaledToEightBits) {
    EXPECT_EQ(DacComponentTo8Bits(0), 0);
    EXPECT_EQ(DacComponentTo8Bits(1), 4);
    EXPECT_EQ(DacComponentTo8Bits(21), 85);
    EXPECT_EQ(DacComponentTo8Bits(32), 130);
    EXPECT_EQ(DacComponentTo8Bits(63), 255);

    DisplayFrame frame;
    frame.mode = VideoMode::Graphics13h;
    frame.pixels[0] = 5;
    // The bottom right pixel, index 63999. Together with pixel 0 it pins both ends of the picture,
    // so a shifted or cut image shows.
    frame.pixels[319 + 199 * 320] = 9;
    // An entry takes three bytes, red first, so entry 5 starts at byte 15. Its 63, 32 and 1 must
    // come back as 255, 130 and 4 in the first pixel.
    frame.dac[5 * 3 + 0] = 63;
    frame.dac[5 * 3 + 1] = 32;
    frame.dac[5 * 3 + 2] = 1;
    frame.dac[9 * 3 + 2] = 42;
    const fs::path path = folder_ / "one.png";
    std::string error;
    ASSERT_TRUE(WriteFramePng(frame, path.string(), error)) << error;

    const RgbImage image = ReadPng(path);
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
    const std::vector<uint8_t>& rgb = image.rgb;
    ASSERT_EQ(rgb.size(), size_t(320) * 200 * 3) << "not a whole PNG";
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 130);
    EXPECT_EQ(rgb[2], 4);
    const size_t last = (199 * 320 + 319) * 3;
    EXPECT_EQ(rgb[last], 0);
    EXPECT_EQ(rgb[last + 2], 170);
    EXPECT_EQ(rgb[3], 0);  // entry 0 of this DAC: black

    // A missing folder must make the writer return false with the path in the message, not create
    // the folder.
    EXPECT_FALSE(WriteFramePng(frame, (folder_ / "no-such-folder" / "x.png").string(), error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos);
}

TEST(DemoProgram, HelpNamesEveryOptionAndBadOptionsAreRefused) {
    const std::string help = OptionsHelp();
    // The space after --key-at matters: without it the text of --key-at-frame would satisfy the
    // search.
    for (const char* option : {"--headless", "--dir", "--heap", "--no-player", "--music", "--cue", "--key-at-frame",
                               "--key-at ", "--max-frames", "--start", "--frames", "--wav", "--record", "--fullscreen",
                               "--window", "--record-size", "--lossless", "--help"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
    };
    // The refused ones are, in turn, a heap one byte over 512 KiB, a missing value, a number in
    // words, a size without a height and an unknown option.
    const Case cases[] = {
        {{"--headless", "--heap", "192000", "--max-frames", "10", "--key-at", "2.5", "--window", "960x600"}, true},
        {{"--heap", "524289"}, false},
        {{"--heap"}, false},
        {{"--key-at-frame", "ten"}, false},
        {{"--window", "960"}, false},
        {{"--loud"}, false},
    };
    for (const Case& c : cases) {
        Options options;
        std::string error;
        EXPECT_EQ(ParseOptions(c.arguments, options, error), c.ok) << c.arguments[0];
        // The message must be empty exactly when the options are accepted.
        EXPECT_EQ(error.empty(), c.ok) << error;
    }
    Options options;
    std::string error;
    // A heap of 0 is a valid value, and a repeated --key-at-frame adds to the list in the order
    // given instead of replacing the earlier one.
    ASSERT_TRUE(ParseOptions({"--heap", "0", "--key-at-frame", "3", "--key-at-frame", "9"}, options, error));
    EXPECT_EQ(options.heapBytes, 0u);
    EXPECT_EQ(options.keyAtFrames, (std::vector<uint64_t>{3, 9}));
}

TEST(DemoProgram, TheBuiltShowRunsHeadlessTheSameTwice) {
    if (!fs::exists(fs::path(DEMO_DATA_DIR) / "001.bmp") || !fs::exists(DEMO_BINARY)) {
        GTEST_SKIP() << "the show's pictures or the program are not built";
    }
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const fs::path folder = fs::temp_directory_path() / ("demo-show-" + std::to_string(::getpid()));
    auto run = [&](const std::string& name) {
        return RunProgram({DEMO_BINARY, "--headless", "--max-frames", "3000", "--key-at-frame", "2000", "--frames",
                           (folder / name).string()},
                          folder);
    };
    fs::create_directories(folder);
    const ProgramRun a = run("a"), b = run("b");
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    size_t compared = 0;
    for (const auto& entry : fs::directory_iterator(folder / "a")) {
        EXPECT_EQ(ReadFile(entry.path()), ReadFile(folder / "b" / entry.path().filename())) << entry.path().filename();
        ++compared;
    }
    EXPECT_GT(compared, 64u);  // at least the set-up and the fade to black
    // The loop walks folder a, so a file found just in b would go unnoticed without this count.
    EXPECT_EQ(compared, size_t(std::distance(fs::directory_iterator(folder / "b"), fs::directory_iterator())));
    fs::remove_all(folder);
}

}  // namespace
