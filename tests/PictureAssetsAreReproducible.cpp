// Drawing the pictures again gives the same bytes: the generator uses no clock, no unseeded
// randomness and no memory it has not written, so every build ships the same twelve files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<char> ReadAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(PictureAssets, SecondRunWritesTheSameBytes)
{
    std::filesystem::path built = DEMO_DATA_DIR;
    std::filesystem::path generator = built.parent_path() / "make_pictures";
    ASSERT_TRUE(std::filesystem::exists(generator)) << generator;
    std::filesystem::path again =
        std::filesystem::temp_directory_path() / ("pictures-again-" + std::to_string(getpid()));
    std::filesystem::create_directories(again);
    std::string command = "'" + generator.string() + "' '" + again.string() + "' '" + (again / "sheet.png").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (int n = 1; n <= 12; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.bmp", n);
        std::vector<char> first = ReadAll(built / name), second = ReadAll(again / name);
        EXPECT_FALSE(first.empty()) << built / name;
        EXPECT_TRUE(first == second) << name << " differs between two runs";
    }
    EXPECT_TRUE(ReadAll(built.parent_path() / "contact-sheet.png") == ReadAll(again / "sheet.png"));
    std::filesystem::remove_all(again);
}

}  // namespace
