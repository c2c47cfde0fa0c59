// The program with too little heap and with a current directory that does not exist. The heap
// is cut one byte short of each of the five memory checks in turn (the two pages, the two
// palettes, then the first picture's scratch block): each ends in text mode with the low-memory
// line and exit code 1; with exactly enough for all five the show runs to its end. A folder
// that does not exist is one line on stderr and exit code 2, before anything else happens.
#include "tests/BadInputRun.h"

namespace {

using namespace badinput;

constexpr int Page = 64000, Palette = 768;

struct HeapCase {
    const char* what;
    int heapBytes;
};
void PrintTo(const HeapCase& c, std::ostream* os) { *os << c.what; }

const HeapCase ShortHeaps[] = {
    {"WorkPage", Page - 1},
    {"BackdropPage", 2 * Page - 1},
    {"ShowPalette", 2 * Page + Palette - 1},
    {"PicturePalette", 2 * Page + 2 * Palette - 1},
    {"ScratchBlockOfTheFirstPicture", 3 * Page + 2 * Palette - 1},
};

class HeapOneByteShort : public ::testing::TestWithParam<HeapCase> {};

// Without 001.bmp too: every memory check, the scratch block's as well, comes before the file.
TEST_P(HeapOneByteShort, EndsWithTheLowMemoryLineAndExitCodeOneBeforeReadingAPicture) {
    ShowFolder folder;
    fs::remove(folder / "001.bmp");
    const Ran ran = RunDemo({"--headless", "--dir", folder.str(), "--heap", std::to_string(GetParam().heapBytes)});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.out, "Memoria base insuficiente\n");
    EXPECT_EQ(ran.err, "");
}

TEST_P(HeapOneByteShort, LeavesNoHalfWrittenOutput) {
    ShowFolder folder;
    Outputs outputs;
    std::vector<std::string> args = {"--headless", "--dir", folder.str(), "--heap", std::to_string(GetParam().heapBytes)};
    for (const std::string& a : outputs.Args()) args.push_back(a);
    EXPECT_EQ(RunDemo(args).exitCode, 1);
    ExpectNothingHalfDone(outputs, false);
}

INSTANTIATE_TEST_SUITE_P(AtTheCheckFor, HeapOneByteShort, ::testing::ValuesIn(ShortHeaps),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

TEST(HeapExactlyEnough, ForAllFiveChecksRunsTheShowToItsEnd) {
    ShowFolder folder;
    const Ran ran = RunDemo({"--headless", "--dir", folder.str(), "--heap", std::to_string(3 * Page + 2 * Palette),
                             "--key-at-frame", "0"});
    EXPECT_EQ(ran.exitCode, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "");
}

TEST(CurrentDirectoryThatDoesNotExist, IsOneLineAndExitCodeTwoWithNoOutputMade) {
    TempFolder parent("bad-input-folder");
    const std::string missing = (parent / "no-such-folder").string();
    Outputs outputs;
    std::vector<std::string> args = {"--headless", "--dir", missing};
    for (const std::string& a : outputs.Args()) args.push_back(a);
    const Ran ran = RunDemo(args);
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_EQ(ran.err, "demo: " + missing + ": no such folder (see --dir)\n");
    EXPECT_EQ(ran.out, "");
    EXPECT_FALSE(fs::exists(missing));
    ExpectNothingHalfDone(outputs, true);
}

}  // namespace
