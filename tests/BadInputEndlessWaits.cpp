// A show that waits for a marker that can never come: headless, the run stops with one line that
// names the state byte the show waits on and exit code 1, instead of spinning for ever; a key
// still to come (--key-at) lets the wait end as it would on DOS. A cue entry on a row that
// playback never reaches (passed by a pattern break or a position jump) is refused before the
// show, as one on a row the module lacks.
#include "demovt/CueSheet.h"
#include "demovt/ModuleRenderer.h"
#include "tests/BadInputRun.h"
#include "tests/support/ModuleBuilder.h"

namespace {

using namespace badinput;

struct EndlessWait {
    const char* what;
    std::string cueSheet;
    std::string error;
};
void PrintTo(const EndlessWait& c, std::ostream* os) { *os << c.what; }

const EndlessWait EndlessWaits[] = {
    {"EmptyCueSheet", "",
     "demo: the show waits on state byte 2 (it holds 0), which no cue entry changes any more: stopped at 6.76 s "
     "(a key with --key-at ends such a wait)\n"},
    // Named, but never changed: known only once the module has played a whole pass (the bundled
    // module's restart position is order 0, so the first one tells).
    {"CueThatNeverChangesTheAwaitedByte", "0 0 set 2 0\n",
     "demo: the show waits on state byte 2 (it holds 0), which no cue entry changes any more: stopped at 135.62 s "
     "(a key with --key-at ends such a wait)\n"},
    // Changed in every pass, but never to what the show waits for: the second pass (the first
    // that all later ones repeat) brings no new value.
    {"CueThatChangesTheAwaitedByteToOtherValues", "3 0 set 2 3\n5 0 set 2 4\n",
     "demo: the show waits on state byte 2, which has held only 0, 3 and 4, and a whole pass of the music (130.60 s "
     "to 251.56 s) brought no state byte a new value: stopped at 251.56 s (a key with --key-at ends such a wait)\n"},
};

class ShowThatWaitsForNothing : public ::testing::TestWithParam<EndlessWait> {};

TEST_P(ShowThatWaitsForNothing, StopsWithOneLineNamingTheByte) {
    ShowFolder folder;
    folder.Write("music.cue", GetParam().cueSheet);
    const Ran ran = RunDemo({"--headless", "--dir", folder.str()});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.err, GetParam().error);
}

TEST(ShowThatWaitsForNothing, StopsAlsoWhileWritingFramesAndSound) {
    const EndlessWait& empty = EndlessWaits[0];
    ShowFolder folder;
    folder.Write("music.cue", empty.cueSheet);
    Outputs outputs;
    std::vector<std::string> args = {"--headless", "--dir", folder.str()};
    for (const std::string& a : outputs.Args()) args.push_back(a);
    const Ran ran = RunDemo(args);
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_NE(ran.err.find(empty.error), std::string::npos) << ran.err;
    ExpectNothingHalfDone(outputs, false);
}

INSTANTIATE_TEST_SUITE_P(CueSheets, ShowThatWaitsForNothing, ::testing::ValuesIn(EndlessWaits),
                         [](const auto& test) { return std::string(test.param.what); });

// A key still to come ends the wait, as a viewer's would; every later key test is then true,
// so the show runs through to its end.
TEST(ShowThatWaitsForNothing, AKeyStillToComeEndsTheWait) {
    ShowFolder folder;
    folder.Write("music.cue", "0 0 set 2 0\n");
    const Ran ran = RunDemo({"--headless", "--dir", folder.str(), "--key-at", "300"});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
}

// Order 0 breaks at row 16 to row 8 of order 1, which jumps at row 40 to order 3: rows 17-63 of
// order 0, 0-7 and 41-63 of order 1 and the whole of order 2 are never played; order 3 plays
// pattern 0 again, up to its break.
std::string ModuleWithBreakAndJump() {
    ModuleBuilder module;
    module.SetOrders({0, 1, 2, 0});
    module.PatternBreak(0, 16, 8);
    module.PositionJump(1, 40, 3);
    const std::vector<uint8_t> bytes = module.Build();
    return std::string(bytes.begin(), bytes.end());
}

TEST(CueRowNeverPlayed, IsRefusedBeforeTheShow) {
    struct Case {
        const char* line;
        const char* error;  // empty: taken
    };
    const Case cases[] = {
        {"0 16 set 1 1", ""},
        {"0 17 set 1 1", "order 0 row 17 is never played (a pattern break or a position jump passes it by)"},
        {"1 7 set 1 1", "order 1 row 7 is never played (a pattern break or a position jump passes it by)"},
        {"1 8 set 1 1", ""},
        {"1 40 set 1 1", ""},
        {"1 41 set 1 1", "order 1 row 41 is never played (a pattern break or a position jump passes it by)"},
        {"2 0 set 1 1", "order 2 row 0 is never played (a pattern break or a position jump passes it by)"},
        {"3 16 set 1 1", ""},
        {"3 63 set 1 1", "order 3 row 63 is never played (a pattern break or a position jump passes it by)"},
    };
    for (const Case& c : cases) {
        ShowFolder folder;
        folder.Write("music.mod", ModuleWithBreakAndJump());
        folder.Write("music.cue", std::string(c.line) + "\n");
        const Ran ran = RunDemo({"--headless", "--dir", folder.str(), "--max-frames", "2"});
        if (*c.error == 0) {
            EXPECT_EQ(ran.exitCode, 0) << c.line << ": " << ran.err;
        } else {
            EXPECT_EQ(ran.exitCode, 1) << c.line;
            EXPECT_EQ(ran.err, "demo: " + (folder / "music.cue").string() + ":1: " + c.error + "\n");
            EXPECT_EQ(ran.out, "");
        }
    }
}

// The module's order list as the check sees it: the rows reached are exactly those played.
TEST(CueRowNeverPlayed, PlayedRowsFollowBreaksAndJumps) {
    const std::string file = ModuleWithBreakAndJump();
    std::string error;
    auto music = ModuleRenderer::Load(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()), error);
    ASSERT_TRUE(music) << error;
    const auto positions = music->OrderList();
    ASSERT_EQ(positions.size(), 4u);
    auto rows = [](int first, int last) {
        uint64_t mask = 0;
        for (int r = first; r <= last; ++r) mask |= uint64_t(1) << r;
        return mask;
    };
    EXPECT_EQ(positions[0].playedRows, rows(0, 16));
    EXPECT_EQ(positions[1].playedRows, rows(8, 40));
    EXPECT_EQ(positions[2].playedRows, 0u);
    EXPECT_EQ(positions[3].playedRows, rows(0, 16));  // pattern 0 again, with its break
}

}  // namespace
