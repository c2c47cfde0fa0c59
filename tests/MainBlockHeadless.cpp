// The program as a person starts it: the headless runner without the resident player prints
// the one line and ends with exit code 1, before reading any picture.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(MainBlockHeadless, WithoutThePlayerPrintsTheLineAndExitsWithOne) {
    ASSERT_TRUE(std::filesystem::exists(DEMO_BINARY)) << "build the demo first: " << DEMO_BINARY;
    char pattern[] = "/tmp/main-block-headless-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    // Unreadable as a picture: reading it would end the run with error 100 instead.
    std::ofstream(folder / "001.bmp") << "short";
    const std::string command = std::string(DEMO_BINARY) + " --headless --no-player --dir " + folder.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(output, "DEMOVT not detected!\n");
}

}  // namespace
