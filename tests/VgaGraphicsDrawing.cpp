// Drawing into pages: FillCentredBox, HorizontalLine, PutPixel and CopyPage write exactly the
// bytes they should and never a byte outside the page's 64000.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "machine/Machine.h"
#include "vga/VgaGraphics.h"

namespace {

constexpr uint16_t Page = 0x3000;
constexpr uint16_t OtherPage = 0x5000;
constexpr uint8_t Untouched = 0xEE;
constexpr uint8_t Ink = 0x07;
constexpr uint32_t GuardBytes = 0x800;  // watched before the page and past its 64000 bytes

class PageDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        MachineConfig config;
        config.consoleOutput = [](const std::string&) {};
        machine_ = std::make_unique<Machine>(config);
        for (int y = 0; y < 200; ++y) RowOffset[y] = uint16_t(y * 320);
        for (uint16_t segment : {Page, OtherPage}) {
            const uint32_t base = LinearAddress(segment, 0);
            for (uint32_t a = base - GuardBytes; a < base + 0x10000 + GuardBytes; ++a)
                machine_->memory().Write8(uint16_t(a >> 4), uint16_t(a & 0xF), Untouched);
        }
    }

    void Run(const std::function<void()>& program) { ASSERT_EQ(machine_->RunProgram(program), 0); }

    uint8_t PageByte(uint16_t segment, uint32_t offset) const { return *machine_->memory().Linear(LinearAddress(segment, 0) + offset); }

    // Every byte of the page, and of the memory around it, is `Ink` where `inked` says so and
    // untouched elsewhere.
    void ExpectPage(const std::function<bool(int column, int row)>& inked) const {
        int wrong = 0;
        for (int offset = 0; offset < 64000; ++offset) {
            const uint8_t expected = inked(offset % 320, offset / 320) ? Ink : Untouched;
            if (PageByte(Page, offset) != expected && ++wrong <= 5) {
                ADD_FAILURE() << "column " << offset % 320 << " row " << offset / 320 << ": "
                              << int(PageByte(Page, offset)) << " instead of " << int(expected);
            }
        }
        EXPECT_EQ(wrong, 0);
        ExpectGuardsIntact(Page);
    }

    void ExpectGuardsIntact(uint16_t segment) const {
        const uint32_t base = LinearAddress(segment, 0);
        int spilled = 0;
        for (uint32_t a = base - GuardBytes; a < base; ++a) spilled += *machine_->memory().Linear(a) != Untouched;
        for (uint32_t a = base + 64000; a < base + 0x10000 + GuardBytes; ++a) spilled += *machine_->memory().Linear(a) != Untouched;
        EXPECT_EQ(spilled, 0) << "bytes written outside the page";
    }

    std::unique_ptr<Machine> machine_;
};

struct BoxCase {
    uint16_t x, y, width, height;
    int left, right, top, bottom;  // the covered columns and rows, inclusive; left > right: none
};

class FillCentredBoxCovers : public PageDrawing, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(FillCentredBoxCovers, ExactlyItsColumnsAndRows) {
    const BoxCase c = GetParam();
    Run([&] { FillCentredBox(c.x, c.y, c.width, c.height, Ink, Page); });
    ExpectPage([&](int column, int row) { return column >= c.left && column <= c.right && row >= c.top && row <= c.bottom; });
}

INSTANTIATE_TEST_SUITE_P(Boxes, FillCentredBoxCovers,
                         ::testing::Values(BoxCase{10, 50, 4, 3, 8, 11, 49, 51},     // even width: one more to the left
                                           BoxCase{10, 50, 5, 3, 8, 12, 49, 51},     // odd width: symmetric
                                           BoxCase{10, 50, 0, 3, 1, 0, 0, -1},       // width 0: nothing
                                           BoxCase{10, 50, 4, 0, 1, 0, 0, -1},       // height 0: nothing
                                           BoxCase{10, 10, 1, 4, 10, 10, 8, 11},     // even height: one more above
                                           BoxCase{160, 100, 320, 200, 0, 319, 0, 199}),  // the whole page
                         [](const auto& test) {
                             const BoxCase& c = test.param;
                             return "At" + std::to_string(c.x) + "x" + std::to_string(c.y) + "Size" + std::to_string(c.width) +
                                    "x" + std::to_string(c.height);
                         });

TEST_F(PageDrawing, BoxBeyondTheBottomRightRunsOnInsideThePageAndStopsAtItsEnd) {
    // Rows 185..204, columns 290..329: a row's run goes on into the start of the next row, as
    // the offsets are plain sums; rows past 199 and bytes past offset 63999 are left alone.
    Run([] { FillCentredBox(310, 195, 40, 20, Ink, Page); });
    ExpectPage([](int column, int row) {
        const bool ownRow = row >= 185 && column >= 290;
        const bool runFromRowAbove = row >= 186 && column < 10;
        return ownRow || runFromRowAbove;
    });
}

TEST_F(PageDrawing, BoxBeyondTheTopLeftSkipsRowsAboveThePage) {
    // left = 5 - 10 wraps to FFFBh: each row's run starts five bytes before its row.
    Run([] { FillCentredBox(5, 2, 20, 10, Ink, Page); });
    ExpectPage([](int column, int row) {
        const bool ownRow = row <= 6 && column < 15;
        const bool runIntoRowBelow = row <= 5 && column >= 315;
        return ownRow || runIntoRowBelow;
    });
}

struct LineCase {
    uint16_t y, x, length;
    int first, last;  // page offsets covered, inclusive; first > last: none
};

class HorizontalLineCovers : public PageDrawing, public ::testing::WithParamInterface<LineCase> {};

TEST_P(HorizontalLineCovers, ExactlyItsRun) {
    const LineCase c = GetParam();
    Run([&] { HorizontalLine(c.y, c.x, c.length, Ink, Page); });
    ExpectPage([&](int column, int row) {
        const int offset = row * 320 + column;
        return offset >= c.first && offset <= c.last;
    });
}

INSTANTIATE_TEST_SUITE_P(Lines, HorizontalLineCovers,
                         ::testing::Values(LineCase{3, 5, 0, 1, 0},               // length 0: nothing
                                           LineCase{7, 0, 320, 2240, 2559},       // exactly row 7
                                           LineCase{0, 318, 4, 318, 321},         // runs on into row 1
                                           LineCase{199, 300, 100, 63980, 63999}, // stops at the page's end
                                           LineCase{0, 0, 65535, 0, 63999},       // the longest run
                                           LineCase{200, 0, 10, 1, 0}),           // no row 200
                         [](const auto& test) {
                             const LineCase& c = test.param;
                             return "Row" + std::to_string(c.y) + "From" + std::to_string(c.x) + "Length" + std::to_string(c.length);
                         });

// A band of lines is HorizontalLine for each of its rows: the rows it covers are those of the
// range that lie in 0..199.
TEST_F(PageDrawing, HorizontalLinesCoverTheRowsOfTheirRangeOnThePage) {
    struct Case {
        int16_t firstY, lastY;
        int top, bottom;  // rows covered, inclusive; top > bottom: none
    };
    const Case cases[] = {
        {1, 100, 1, 100},    // the opening's first top band
        {100, 199, 100, 199},
        {6, 5, 1, 0},        // a band of height 0
        {-3, 2, 0, 2},       // rows above the page are skipped
        {190, 205, 190, 199},
        {-5, -1, 1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Run([&] { HorizontalLines(c.firstY, c.lastY, 0, 320, Ink, Page); });
        ExpectPage([&](int, int row) { return row >= c.top && row <= c.bottom; });
        if (HasFailure()) FAIL() << "lines from " << c.firstY << " to " << c.lastY;
    }
}

struct PixelCase {
    uint16_t x, y;
    int offset;  // -1: outside the page
};

class PutPixelSets : public PageDrawing, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(PutPixelSets, OneByteOrNone) {
    const PixelCase c = GetParam();
    Run([&] { PutPixel(c.x, c.y, Ink, Page); });
    ExpectPage([&](int column, int row) { return row * 320 + column == c.offset; });
}

INSTANTIATE_TEST_SUITE_P(Pixels, PutPixelSets,
                         ::testing::Values(PixelCase{0, 0, 0}, PixelCase{319, 199, 63999},
                                           PixelCase{65535, 1, 319},  // 16-bit sum: the row above's end
                                           PixelCase{320, 199, -1}, PixelCase{0, 200, -1}),
                         [](const auto& test) { return "At" + std::to_string(test.param.x) + "x" + std::to_string(test.param.y); });

TEST_F(PageDrawing, CopyPageCopiesAllSixtyFourThousandBytes) {
    for (int offset = 0; offset < 64000; ++offset) machine_->memory().Write8(Page, uint16_t(offset), uint8_t(offset * 7 + offset / 320));
    Run([] { CopyPage(Page, OtherPage); });
    int differing = 0;
    for (int offset = 0; offset < 64000; ++offset) differing += PageByte(OtherPage, offset) != PageByte(Page, offset);
    EXPECT_EQ(differing, 0);
    ExpectGuardsIntact(OtherPage);
}

TEST_F(PageDrawing, CopyPageOntoItselfChangesNothing) {
    for (int offset = 0; offset < 64000; ++offset) machine_->memory().Write8(Page, uint16_t(offset), uint8_t(offset % 251));
    Run([] { CopyPage(Page, Page); });
    int changed = 0;
    for (int offset = 0; offset < 64000; ++offset) changed += PageByte(Page, offset) != uint8_t(offset % 251);
    EXPECT_EQ(changed, 0);
    ExpectGuardsIntact(Page);
}

}  // namespace
