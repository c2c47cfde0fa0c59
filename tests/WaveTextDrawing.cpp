// The wave text: every pixel column lifted by the table entry of its screen column, in colour
// 60, clipped to columns 0..318.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "show/GlyphText.h"
#include "show/ShowData.h"
#include "tests/support/MachineFixture.h"
#include "vga/VgaGraphics.h"

namespace {

constexpr uint16_t Page = 0x3000;
constexpr uint8_t WaveColour = 60;
constexpr int16_t BaseY = 100;
constexpr int Solid = 'A' + 1;      // every bit set, column 0 too
constexpr int RightEdge = 'I' + 1;  // only column 7, in every row

using Pixels = std::set<std::pair<int, int>>;  // (column, row)

class WaveTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShowGlobals();
        for (int y = 0; y < 200; ++y) RowOffset[y] = uint16_t(y * 320);
        // Neighbouring columns lift differently, in both directions, within the show's -45..45.
        for (int column = 0; column < 320; ++column) WaveTable[column] = int16_t((column * 7) % 91 - 45);
        for (int row = 1; row <= 8; ++row) {
            for (int column = 0; column <= 7; ++column) GlyphBits[Solid][row][column] = 1;
            GlyphBits[RightEdge][row][7] = 1;
        }
        for (int offset = 0; offset < 64000; ++offset) before_[offset] = uint8_t(offset % 59);  // never 60
        pc_.machine().memory().WriteBytes(Page, 0, before_.data(), 64000);
    }

    Pixels Draw(int16_t scrollX, const ShortString& text) {
        EXPECT_EQ(pc_.Run([&] { DrawWaveText(BaseY, scrollX, text, Page); }), 0);
        Pixels inked;
        for (int offset = 0; offset < 64000; ++offset) {
            if (PageBytes()[offset] == before_[offset]) continue;
            EXPECT_EQ(PageBytes()[offset], WaveColour) << "column " << offset % 320 << " row " << offset / 320;
            inked.insert({offset % 320, offset / 320});
        }
        return inked;
    }

    // What a set bit at each of the given screen columns, in every glyph row, must store.
    static Pixels OnTheWave(int firstColumn, int lastColumn) {
        Pixels pixels;
        for (int column = firstColumn; column <= lastColumn; ++column)
            for (int row = 1; row <= 8; ++row) pixels.insert({column, BaseY + row + WaveTable[column]});
        return pixels;
    }

    const uint8_t* PageBytes() { return pc_.machine().memory().Linear(LinearAddress(Page, 0)); }

    MachineFixture pc_;
    std::vector<uint8_t> before_ = std::vector<uint8_t>(64000);
};

TEST_F(WaveTextTest, EmptyTextDrawsNothing) {
    EXPECT_TRUE(Draw(100, ShortString()).empty());
}

// The lift belongs to the screen column: the same text two columns further on takes the rows
// of its new columns, not the ones it had.
TEST_F(WaveTextTest, EachPixelColumnTakesTheLiftOfItsScreenColumn) {
    EXPECT_EQ(Draw(100, "A"), OnTheWave(108, 115));
    pc_.machine().memory().WriteBytes(Page, 0, before_.data(), 64000);
    EXPECT_EQ(Draw(102, "AA"), OnTheWave(110, 125));
}

struct ClipCase {
    const char* name;
    int16_t scrollX;
    const char* text;
    int firstColumn, lastColumn;  // the columns drawn; first > last: none
    friend void PrintTo(const ClipCase& c, std::ostream* out) { *out << c.name; }
};

class WaveTextClipping : public WaveTextTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(WaveTextClipping, DrawsOnlyColumns0To318) {
    const ClipCase c = GetParam();
    EXPECT_EQ(Draw(c.scrollX, c.text), OnTheWave(c.firstColumn, c.lastColumn));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, WaveTextClipping,
    ::testing::Values(ClipCase{"BitOnColumn318IsDrawn", 303, "I", 318, 318},
                      ClipCase{"BitOnColumn319IsNot", 304, "I", 1, 0},
                      ClipCase{"FirstColumnOn318", 310, "A", 318, 318},
                      ClipCase{"ScrollX311DrawsNothing", 311, "AAAA", 1, 0},
                      ClipCase{"RightHalfPastTheLeftEdge", -24, "AAAA", 0, 15},
                      ClipCase{"FirstColumnOn0", -8, "A", 0, 7},
                      ClipCase{"WhollyPastTheLeftEdge", -16, "A", 1, 0},
                      ClipCase{"LongTextAcrossTheScreen", -100, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                               0, 318}),
    [](const ::testing::TestParamInfo<ClipCase>& param) { return std::string(param.param.name); });

}  // namespace
