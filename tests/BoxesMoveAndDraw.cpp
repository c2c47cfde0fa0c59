// The wandering boxes: how one call moves, turns and draws them, and how far the fixed path of
// the show takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "runtime/Random.h"
#include "show/Boxes.h"
#include "show/MainBlock.h"
#include "show/ShowData.h"
#include "tests/support/MachineFixture.h"
#include "vga/VgaGraphics.h"

namespace {

constexpr uint16_t Page = 0x3000;
constexpr uint8_t Backdrop = 1;
constexpr uint8_t Shadow = 9;

// The generator as the runtime defines it, kept apart so the tests can tell how many numbers a
// call drew.
uint32_t SeedAfterDraws(int draws) {
    uint32_t seed = 0;
    for (int i = 0; i < draws; ++i) seed = seed * 0x08088405u + 1;
    return seed;
}

class BoxesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShowGlobals();
        BuildRowOffsets();
        SetStartingBoxes();  // RandomSeed starts at 0 with every run, as at program start
        pc_.machine().memory().Fill(Page, 0, 64000, Backdrop);
    }

    void Run(const std::function<void()>& program) { ASSERT_EQ(pc_.Run(program), 0); }
    void Calls(int count) {
        Run([count] {
            for (int i = 0; i < count; ++i) MoveAndDrawBoxes(Page);
        });
    }

    const uint8_t* PageBytesAt(int offset) { return pc_.machine().memory().Linear(LinearAddress(Page, 0) + offset); }
    uint8_t Pixel(int column, int row) { return *PageBytesAt(row * 320 + column); }

    MachineFixture pc_;
};

struct BoxPlace {
    int16_t X, Y, Direction, Steps;
};

// Six numbers drawn: boxes 1, 5, 6 and 7 at a bound, box 14 twice (its first new direction,
// right, fails at once at X 250).
constexpr BoxPlace AfterFirstCall[BoxCount + 1] = {
    {},
    {160, 78, 1, 0},  {120, 92, 3, 5},  {102, 120, 2, 10}, {148, 120, 4, 7}, {190, 68, 1, 0},
    {200, 132, 4, 0}, {252, 80, 1, 0},  {160, 82, 3, 3},   {120, 88, 1, 5},  {98, 120, 4, 10},
    {152, 120, 2, 7}, {192, 70, 2, 11}, {198, 130, 4, 3},  {250, 78, 3, 0},
};

TEST_F(BoxesTest, FirstCallFromTheStartingValuesLeavesTheKnownTable) {
    Calls(1);
    for (int i = 1; i <= BoxCount; ++i) {
        SCOPED_TRACE("box " + std::to_string(i));
        EXPECT_EQ(Boxes[i].X, AfterFirstCall[i].X);
        EXPECT_EQ(Boxes[i].Y, AfterFirstCall[i].Y);
        EXPECT_EQ(Boxes[i].Direction, AfterFirstCall[i].Direction);
        EXPECT_EQ(Boxes[i].Steps, AfterFirstCall[i].Steps);
        EXPECT_EQ(Boxes[i].Width, StartingBoxes[i].Width);
        EXPECT_EQ(Boxes[i].Height, StartingBoxes[i].Height);
        EXPECT_EQ(Boxes[i].Colour, StartingBoxes[i].Colour);
    }
    EXPECT_EQ(RandomSeed, SeedAfterDraws(6));
}

// Boxes 3 and 10 start the second call with Steps 10: they draw (the 8th and 12th numbers, up
// and right) before moving, so the move of that call already goes the new way.
TEST_F(BoxesTest, SecondCallTurnsBoxes3And10BeforeTheyMove) {
    Calls(2);
    EXPECT_EQ(Boxes[3].X, 102);
    EXPECT_EQ(Boxes[3].Y, 118);
    EXPECT_EQ(Boxes[3].Direction, 1);
    EXPECT_EQ(Boxes[3].Steps, 2);
    EXPECT_EQ(Boxes[10].X, 100);
    EXPECT_EQ(Boxes[10].Y, 120);
    EXPECT_EQ(Boxes[10].Direction, 2);
    EXPECT_EQ(Boxes[10].Steps, 2);
    // Box 7 turns twice at the corner: up (the 10th) fails the right bound, then up (the 11th)
    // is not tested again by the upper bound, which comes first.
    EXPECT_EQ(Boxes[7].Direction, 1);
    EXPECT_EQ(Boxes[7].X, 252);
    EXPECT_EQ(Boxes[7].Y, 78);
    EXPECT_EQ(RandomSeed, SeedAfterDraws(12));
}

TEST_F(BoxesTest, Box12MovesRightAboveTheUpperBoundUntilItPassesTheRightOne) {
    Run([] {
        for (int call = 1; call <= 22; ++call) {
            MoveAndDrawBoxes(Page);
            EXPECT_EQ(Boxes[12].X, 190 + 2 * call);
            EXPECT_EQ(Boxes[12].Y, 70);
            EXPECT_EQ(Boxes[12].Direction, 2);
        }
        MoveAndDrawBoxes(Page);  // X 236: past the right bound
        EXPECT_EQ(Boxes[12].X, 236);
        EXPECT_EQ(Boxes[12].Steps, 0);
    });
}

struct BoundCase {
    const char* name;
    int16_t direction, x, y;
    int16_t movedX, movedY;
    bool turns;
};

class BoxBound : public BoxesTest, public ::testing::WithParamInterface<BoundCase> {};

// Box 1 alone meets the bound; the others stand in the middle and move right, away from every
// bound, so any number drawn in the call is box 1's.
TEST_P(BoxBound, TurnsOnlyOncePastIt) {
    const BoundCase c = GetParam();
    for (int i = 1; i <= BoxCount; ++i) Boxes[i] = Box{160, 100, 10, 10, 2, 1, 3};
    Boxes[1] = Box{c.x, c.y, 10, 10, c.direction, 1, 3};
    Calls(1);
    EXPECT_EQ(Boxes[1].X, c.movedX);
    EXPECT_EQ(Boxes[1].Y, c.movedY);
    if (c.turns) {
        EXPECT_EQ(RandomSeed, SeedAfterDraws(1));
        EXPECT_EQ(Boxes[1].Direction, 1);  // the first number drawn from seed 0
        EXPECT_EQ(Boxes[1].Steps, 0);
    } else {
        EXPECT_EQ(RandomSeed, 0u);
        EXPECT_EQ(Boxes[1].Direction, c.direction);
        EXPECT_EQ(Boxes[1].Steps, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, BoxBound,
    ::testing::Values(BoundCase{"UpFrom85", 1, 160, 85, 160, 83, true},
                      BoundCase{"UpFrom87", 1, 160, 87, 160, 85, false},
                      BoundCase{"RightFrom234", 2, 234, 100, 236, 100, true},
                      BoundCase{"RightFrom232", 2, 232, 100, 234, 100, false},
                      BoundCase{"DownFrom114", 3, 160, 114, 160, 116, true},
                      BoundCase{"DownFrom113", 3, 160, 113, 160, 115, false},
                      BoundCase{"LeftFrom85", 4, 85, 100, 83, 100, true},
                      BoundCase{"LeftFrom87", 4, 87, 100, 85, 100, false},
                      // Unsigned words: a centre that falls below 0 is far right or far down.
                      BoundCase{"UpBelowZeroIsNotAboveTheBound", 1, 160, 1, 160, -1, false},
                      BoundCase{"LeftBelowZeroIsNotLeftOfTheBound", 4, 1, 100, -1, 100, false},
                      // The move wraps: 32767 + 2 is -32767, unsigned 32769, past the right bound.
                      BoundCase{"RightWrapsPastTheTop", 2, 32767, 100, -32767, 100, true},
                      BoundCase{"DownWrapsPastTheTop", 3, 160, 32767, 160, -32767, true}),
    [](const ::testing::TestParamInfo<BoundCase>& param) { return std::string(param.param.name); });

// One call from the starting values, painted by hand from the known table: every box over its
// own shadow, each later box and shadow over the earlier ones.
TEST_F(BoxesTest, OneCallPaintsEachShadowThenItsBoxInOrder) {
    Calls(1);
    std::array<uint8_t, 64000> expected;
    expected.fill(Backdrop);
    auto paint = [&](int centreX, int centreY, int width, int height, uint8_t colour) {
        const int left = centreX - width / 2, top = centreY - height / 2;
        for (int row = top; row < top + height; ++row)
            for (int column = left; column < left + width; ++column) expected[row * 320 + column] = colour;
    };
    for (int i = 1; i <= BoxCount; ++i) {
        const Box& start = StartingBoxes[i];
        paint(AfterFirstCall[i].X + 1, AfterFirstCall[i].Y + 1, start.Width, start.Height, Shadow);
        paint(AfterFirstCall[i].X, AfterFirstCall[i].Y, start.Width, start.Height, uint8_t(start.Colour));
    }
    int wrong = 0;
    for (int offset = 0; offset < 64000; ++offset) {
        if (*PageBytesAt(offset) != expected[offset] && ++wrong <= 5) {
            ADD_FAILURE() << "column " << offset % 320 << " row " << offset / 320 << ": " << int(*PageBytesAt(offset))
                          << " instead of " << int(expected[offset]);
        }
    }
    EXPECT_EQ(wrong, 0);

    // Box 14 (250, 78), 55 x 55: columns 223..277, rows 51..105, colour 8; its shadow is a rim
    // at column 278 and row 106, and lies over box 7 (252, 80), columns 225..279, rows 53..107.
    EXPECT_EQ(Pixel(223, 51), 8);
    EXPECT_EQ(Pixel(277, 105), 8);
    EXPECT_EQ(Pixel(278, 52), Shadow);
    EXPECT_EQ(Pixel(278, 100), Shadow);  // over box 7
    EXPECT_EQ(Pixel(250, 106), Shadow);  // over box 7
    EXPECT_EQ(Pixel(250, 50), Backdrop);  // just above box 14, clear of every other box
    EXPECT_EQ(Pixel(279, 100), 8);        // box 7 beside box 14's shadow
    EXPECT_EQ(Pixel(280, 100), Shadow);   // box 7's own rim
}

// The path is fixed: seed 0 and the starting table. The centres stay near the middle, and the
// boxes as the pulses enlarge them (by 30), with their shadows, stay well inside the page.
TEST_F(BoxesTest, TwoHundredThousandCallsStayInsideThePage) {
    constexpr int Enlargement = 30;
    for (int i = 1; i <= BoxCount; ++i) {
        Boxes[i].Width = int16_t(Boxes[i].Width + Enlargement);
        Boxes[i].Height = int16_t(Boxes[i].Height + Enlargement);
    }
    int minX = 320, maxX = 0, minY = 200, maxY = 0;
    int leftmost = 320, rightmost = 0, topmost = 200, bottommost = 0;
    Run([&] {
        for (int call = 0; call < 200000; ++call) {
            MoveAndDrawBoxes(Page);
            for (int i = 1; i <= BoxCount; ++i) {
                const Box& b = Boxes[i];
                minX = std::min<int>(minX, b.X);
                maxX = std::max<int>(maxX, b.X);
                minY = std::min<int>(minY, b.Y);
                maxY = std::max<int>(maxY, b.Y);
                const int left = b.X - b.Width / 2, top = b.Y - b.Height / 2;
                leftmost = std::min(leftmost, left);
                topmost = std::min(topmost, top);
                rightmost = std::max(rightmost, left + b.Width);     // the shadow's last column
                bottommost = std::max(bottommost, top + b.Height);  // the shadow's last row
            }
        }
    });
    EXPECT_GE(minX, 64);
    EXPECT_LE(maxX, 262);
    EXPECT_GE(minY, 54);
    EXPECT_LE(maxY, 150);
    EXPECT_GE(leftmost, 19);
    EXPECT_LE(rightmost, 306);
    EXPECT_GE(topmost, 13);
    EXPECT_LE(bottommost, 193);
}

}  // namespace
