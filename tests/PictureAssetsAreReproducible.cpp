// Drawing the pictures again gives the same bytes: the generator uses no clock, no unseeded
// randomness and no memory it has not written, so every build ships the same twelve files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace {

TEST(PictureAssets, SecondRunWritesTheSameBytes)
{
    std::filesystem::path built = DEMO_DATA_DIR;
    std::filesystem::path generator = built.parent_path() / "make_pictures";
    ASSERT_TRUE(std::filesystem::exists(generator)) << generator;
    const ScratchFolder scratch("pictures-again");
    const std::filesystem::path& again = scratch.path();
    const ProgramRun run = RunProgram({generator.string(), again.string(), (again / "sheet.png").string()}, again);
    ASSERT_EQ(run.exitCode, 0) << generator << ": " << run.startError << run.err;

    for (int n = 1; n <= 12; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.bmp", n);
        const std::string first = ReadFile(built / name), second = ReadFile(again / name);
        EXPECT_FALSE(first.empty()) << built / name;
        EXPECT_TRUE(first == second) << name << " differs between two runs";
    }
    EXPECT_TRUE(ReadFile(built.parent_path() / "contact-sheet.png") == ReadFile(again / "sheet.png"));
}

}  // namespace
