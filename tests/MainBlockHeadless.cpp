// The program as a person starts it: the headless runner without the resident player prints
// the one line and ends with exit code 1, before reading any picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ChildProcess.h"

namespace {

TEST(MainBlockHeadless, WithoutThePlayerPrintsTheLineAndExitsWithOne) {
    ASSERT_TRUE(std::filesystem::exists(DEMO_BINARY)) << "build the demo first: " << DEMO_BINARY;
    const ScratchFolder scratch("main-block-headless");
    const std::filesystem::path& folder = scratch.path();
    // Unreadable as a picture: reading it would end the run with error 100 instead.
    std::ofstream(folder / "001.bmp") << "short";
    ChildSetup setup;
    setup.outputFile = (folder / "output.txt").string();  // standard output and error, in the order written
    Child demo = Child::Start({DEMO_BINARY, "--headless", "--no-player", "--dir", folder.string()}, setup);
    ASSERT_EQ(demo.startError, 0);
    const int status = demo.Wait();
    const std::string output = ReadFile(folder / "output.txt");
    EXPECT_EQ(ExitCode(status), 1);
    EXPECT_EQ(output, "DEMOVT not detected!\n");
}

}  // namespace
