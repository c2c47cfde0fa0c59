// The program with its bundled player, headless: the sound of the whole show is the same WAV to
// the byte in two runs, and bad player input stops the program before the show with one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

// Runs the built demo as a child process and judges it from outside, by its exit code, its two
// output streams and the WAV file it writes. RunDemo puts the headless switch and the data folder
// ahead of a test's own arguments, so a test names just what it varies. The fixture stops a test
// early when the program or its module has not been built, and gives it an emptied folder for its
// files.
ProgramRun RunDemo(const std::vector<std::string>& arguments, const fs::path& folder) {
    std::vector<std::string> args = {DEMO_BINARY, "--headless", "--dir", DEMO_DATA_DIR};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return RunProgram(args, folder);
}

std::string Joined(const std::vector<std::string>& arguments) {
    return std::accumulate(arguments.begin(), arguments.end(), std::string(),
                           [](std::string line, const std::string& a) { return line.empty() ? a : line + " " + a; });
}

class DemovtHeadlessShow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(DEMO_BINARY)) << "build the demo target first";
        ASSERT_TRUE(fs::exists(fs::path(DEMO_DATA_DIR) / "music.mod")) << "build the music target first";
        // The folder name leaves out the suite, and the fixture of the loader tests builds its own
        // the same way, so a test name used in both suites would make them share a folder.
        folder_ = fs::path(testing::TempDir()) /
                  ("demovt-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(DemovtHeadlessShow, WritesTheSameWavInTwoRuns) {
    ProgramRun first = RunDemo({"--wav", (folder_ / "first.wav").string()}, folder_);
    ProgramRun second = RunDemo({"--wav", (folder_ / "second.wav").string()}, folder_);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const std::string a = ReadFile(folder_ / "first.wav"), b = ReadFile(folder_ / "second.wav");
    // At least the 25 ticks of the start-up wait, in whole ticks of 960 samples at 125 BPM.
    ASSERT_GE(a.size(), 44u + 25u * 960u * 4u);
    EXPECT_EQ((a.size() - 44) % 4, 0u);
    // Compared as a plain truth value so that a failure does not print two whole sound files.
    EXPECT_TRUE(a == b) << "the two runs differ";
}

TEST_F(DemovtHeadlessShow, BadPlayerInputStopsBeforeTheShow) {
    // The unnamed stream closes at the end of its statement, so the file is complete before the
    // program starts.
    std::ofstream(folder_ / "bad.cue") << "# markers\n0 0 set 1\n";
    std::ofstream(folder_ / "letter.mod") << "Dear reader,\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // The last case names the bundled cue sheet, which leaves the module as the one bad input.
    const Case cases[] = {
        {{"--cue", (folder_ / "bad.cue").string()},
         "demo: " + (folder_ / "bad.cue").string() + ":2: expected 5 fields (ORDER ROW OPERATION BYTE VALUE), found 4\n"},
        {{"--cue", (folder_ / "none.cue").string()},
         "demo: " + (folder_ / "none.cue").string() + ": cannot read the cue sheet: No such file or directory\n"},
        {{"--music", (folder_ / "letter.mod").string(), "--cue", DEMO_DATA_DIR "/music.cue"},
         "demo: " + (folder_ / "letter.mod").string() + ": not a module format that libxmp can play\n"},
    };
    for (const Case& c : cases) {
        ProgramRun run = RunDemo(c.arguments, folder_);
        EXPECT_NE(run.exitCode, 0) << Joined(c.arguments);
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.out, "") << "the show ran: " << Joined(c.arguments);  // not even its player check
    }
}

TEST_F(DemovtHeadlessShow, WithoutThePlayerTheShowReportsItMissing) {
    ProgramRun run = RunDemo({"--no-player"}, folder_);
    // Unlike bad input, a missing player is reported by the show itself, on standard output.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "DEMOVT not detected!\n");
}

}  // namespace
