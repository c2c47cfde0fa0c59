// The program on a broken module or cue sheet: one line on stderr naming the file (and the line
// of the sheet) and what is wrong, exit code 1, the show never run and no output file made. An
// entry for an order or a row that the module lacks could never fire, so it is refused too,
// with what the module has; an entry at the module's last order and row is taken.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "demovt/CueSheet.h"
#include "tests/BadInputRun.h"

namespace {

using namespace badinput;

// An XM module with patterns of 64 and 32 rows at orders 0 and 1: XM patterns, unlike
// ProTracker's, can be shorter than 64 rows. The patterns are empty and there is no instrument.
std::string TwoPatternXm() {
    auto bytes16 = [](uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; };
    auto bytes32 = [&](uint32_t v) { return bytes16(v & 0xFFFF) + bytes16(v >> 16); };
    std::string xm = "Extended Module: " + std::string("two patterns").append(8, ' ') + "\x1A" + std::string(20, ' ');
    xm += bytes16(0x0104);
    xm += bytes32(276);  // header size, counted from here
    for (uint32_t field : {2u, 0u, 4u, 2u, 0u, 1u, 6u, 125u}) xm += bytes16(field);  // length, restart, channels,
                                                                                    // patterns, instruments, flags,
                                                                                    // speed, BPM
    std::string orders(256, '\0');
    orders[1] = 1;
    xm += orders;
    for (uint32_t rows : {64u, 32u}) xm += bytes32(9) + '\0' + bytes16(rows) + bytes16(0);  // empty, packed size 0
    return xm;
}

struct BrokenMusic {
    const char* what;
    std::function<void(const ShowFolder&)> breakIt;
    std::string error;  // after "demo: " and the folder
};
void PrintTo(const BrokenMusic& c, std::ostream* os) { *os << c.what; }

// A line added at the end of the bundled cue sheet: `LineAfter` is its line number.
void AddCueLine(const ShowFolder& f, const std::string& line) { f.Write("music.cue", f.Read("music.cue") + line + "\n"); }
std::string LineAfter(const ShowFolder& f) {
    const std::string text = f.Read("music.cue");
    return std::to_string(std::count(text.begin(), text.end(), '\n') + 1);
}

const BrokenMusic BrokenInputs[] = {
    {"ModuleMissing", [](const ShowFolder& f) { fs::remove(f / "music.mod"); },
     "music.mod: cannot read the module: No such file or directory"},
    {"ModuleThatIsNotAModule", [](const ShowFolder& f) { f.Write("music.mod", "a letter, not a module\n"); },
     "music.mod: not a module format that libxmp can play"},
    {"ModuleTruncatedInItsPatterns", [](const ShowFolder& f) { f.Write("music.mod", f.Read("music.mod").substr(0, 5000)); },
     "music.mod: the module is damaged or incomplete"},
    {"ModuleEmpty", [](const ShowFolder& f) { f.Write("music.mod", ""); }, "music.mod: the file is empty"},
    {"CueSheetMissing", [](const ShowFolder& f) { fs::remove(f / "music.cue"); },
     "music.cue: cannot read the cue sheet: No such file or directory"},
    {"CueLineWithAFieldMissing", [](const ShowFolder& f) { AddCueLine(f, "3 0 set 1"); },
     "music.cue:@: expected 5 fields (ORDER ROW OPERATION BYTE VALUE), found 4"},
    {"CueUnknownOperation", [](const ShowFolder& f) { AddCueLine(f, "3 0 toggle 1 1"); },
     "music.cue:@: unknown operation \"toggle\" (expected set or add)"},
    {"CueByteOutOfRange", [](const ShowFolder& f) { AddCueLine(f, "3 0 set 256 1"); },
     "music.cue:@: BYTE \"256\" is not a number from 0 to 255"},
    {"CueValueOutOfRange", [](const ShowFolder& f) { AddCueLine(f, "3 0 add 1 300"); },
     "music.cue:@: VALUE \"300\" is not a number from 0 to 255"},
    {"CueRowOutOfRange", [](const ShowFolder& f) { AddCueLine(f, "3 64 set 1 1"); },
     "music.cue:@: ROW \"64\" is not a number from 0 to 63"},
    {"CueOrderTheModuleLacks", [](const ShowFolder& f) { AddCueLine(f, "18 0 set 1 1"); },
     "music.cue:@: order 18 is not in the module (its order list has 18 positions, 0 to 17)"},
    {"CueRowThePatternLacks",
     [](const ShowFolder& f) {
         f.Write("music.mod", TwoPatternXm());
         f.Write("music.cue", "0 63 set 1 1\n1 31 set 2 2\n1 32 set 2 3\n");
     },
     "music.cue:3: row 32 is not in pattern 1 at order 1 (it has 32 rows, 0 to 31)"},
    {"CueOrderBeyondAShortModule",
     [](const ShowFolder& f) {
         f.Write("music.mod", TwoPatternXm());
         f.Write("music.cue", "2 0 set 1 1\n");
     },
     "music.cue:1: order 2 is not in the module (its order list has 2 positions, 0 to 1)"},
};

class BrokenMusicInput : public ::testing::TestWithParam<BrokenMusic> {
protected:
    // The expected line: the folder before the file, the number of the added line for "@".
    std::string Expected(const ShowFolder& folder, const std::string& lineNumber) const {
        std::string error = GetParam().error;
        if (size_t at = error.find('@'); at != std::string::npos) error.replace(at, 1, lineNumber);
        return "demo: " + (folder / "").string() + error + "\n";
    }
};

TEST_P(BrokenMusicInput, StopsWithOneLineAndExitCodeOne) {
    ShowFolder folder;
    const std::string lineNumber = LineAfter(folder);
    GetParam().breakIt(folder);
    const Ran ran = RunDemo({"--headless", "--dir", folder.str()});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.err, Expected(folder, lineNumber));
    EXPECT_EQ(ran.out, "") << "the show ran";
}

TEST_P(BrokenMusicInput, MakesNoOutputFile) {
    ShowFolder folder;
    GetParam().breakIt(folder);
    Outputs outputs;
    std::vector<std::string> args = {"--headless", "--dir", folder.str()};
    for (const std::string& a : outputs.Args()) args.push_back(a);
    const Ran ran = RunDemo(args);
    EXPECT_EQ(ran.exitCode, 1) << ran.err;
    ExpectNothingHalfDone(outputs, true);
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenMusicInput, ::testing::ValuesIn(BrokenInputs),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

TEST(BrokenMusicInput, EntriesAtTheLastOrderAndRowTheModuleHasAreTaken) {
    struct Case {
        const char* what;
        std::string module;  // empty: the bundled one
        std::string cueLine;
    };
    const Case cases[] = {
        {"last order and row of the bundled module", "", "17 63 set 200 1"},
        {"last row of the short pattern", TwoPatternXm(), "1 31 set 200 1"},
    };
    for (const Case& c : cases) {
        ShowFolder folder;
        if (!c.module.empty()) folder.Write("music.mod", c.module), folder.Write("music.cue", "");
        AddCueLine(folder, c.cueLine);
        const Ran ran = RunDemo({"--headless", "--dir", folder.str(), "--max-frames", "2"});
        EXPECT_EQ(ran.exitCode, 0) << c.what << ": " << ran.err;
        EXPECT_EQ(ran.err, "demo: run cut after 2 frames (--max-frames)\n") << c.what;
    }
}

// Order lists that no test module here has: an empty one, and a position that plays no pattern
// (a marker in the order list of some formats).
TEST(BrokenMusicInput, EntriesForOrderListsWithoutThatPatternAreRefused) {
    struct Case {
        std::vector<CueOrder> orders;
        const char* line;
        std::string error;
    };
    const Case cases[] = {
        {{}, "0 0 set 1 1", "order 0 is not in the module (its order list is empty)"},
        {{{0, 64}, {-1, 0}, {1, 16}}, "1 0 set 1 1", "order 1 plays no pattern in the module"},
        {{{0, 64}, {-1, 0}, {1, 16}}, "2 16 set 1 1", "row 16 is not in pattern 1 at order 2 (it has 16 rows, 0 to 15)"},
        {{{0, 1}}, "0 1 set 1 1", "row 1 is not in pattern 0 at order 0 (it has 1 row, 0 to 0)"},
    };
    for (const Case& c : cases) {
        const CueSheetParse parsed = ParseCueSheet(std::string("# marks\n") + c.line + "\n", "music.cue", c.orders);
        EXPECT_EQ(parsed.error, "music.cue:2: " + c.error) << c.line;
        EXPECT_TRUE(parsed.sheet.empty());
    }
    const std::vector<CueOrder> orders = {{0, 64}, {-1, 0}, {1, 16}};
    EXPECT_EQ(ParseCueSheet("0 63 set 1 1\n2 15 add 1 1\n", "music.cue", orders).sheet.size(), 2u);
}

}  // namespace
