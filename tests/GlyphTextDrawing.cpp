// The flat text renderer: where each character lands, that only set glyph bits are stored, and
// which glyph a character code picks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "show/GlyphText.h"
#include "show/ShowData.h"
#include "tests/support/MachineFixture.h"
#include "vga/VgaGraphics.h"

namespace {

constexpr uint16_t Page = 0x3000;
constexpr uint8_t Ink = 42;

using Pixels = std::set<std::pair<int, int>>;  // (column, row)

class GlyphTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShowGlobals();
        for (int y = 0; y < 200; ++y) RowOffset[y] = uint16_t(y * 320);
        // A page that differs from pixel to pixel and never holds the ink, so any pixel the
        // text should leave alone would show a change.
        for (int offset = 0; offset < 64000; ++offset) before_[offset] = uint8_t(offset % 251 == Ink ? 0 : offset % 251);
        pc_.machine().memory().WriteBytes(Page, 0, before_.data(), 64000);
    }

    void Draw(int16_t x, int16_t y, const ShortString& text) {
        ASSERT_EQ(pc_.Run([&] { DrawGlyphText(x, y, Ink, Page, text); }), 0);
    }

    // Every pixel that changed, each of which must now hold the ink.
    Pixels Inked() {
        Pixels inked;
        for (int offset = 0; offset < 64000; ++offset) {
            if (PageBytes()[offset] == before_[offset]) continue;
            EXPECT_EQ(PageBytes()[offset], Ink) << "column " << offset % 320 << " row " << offset / 320;
            inked.insert({offset % 320, offset / 320});
        }
        return inked;
    }

    const uint8_t* PageBytes() { return pc_.machine().memory().Linear(LinearAddress(Page, 0)); }

    static void FillGlyph(int glyph) {
        for (int row = 1; row <= 8; ++row)
            for (int column = 0; column <= 7; ++column) GlyphBits[glyph][row][column] = 1;
    }
    static Pixels Block(int left, int top, int width, int height) {
        Pixels block;
        for (int row = top; row < top + height; ++row)
            for (int column = left; column < left + width; ++column) block.insert({column, row});
        return block;
    }

    MachineFixture pc_;
    std::vector<uint8_t> before_ = std::vector<uint8_t>(64000);
};

TEST_F(GlyphTextTest, EmptyTextDrawsNothing) {
    FillGlyph(1);
    Draw(20, 170, ShortString());
    EXPECT_TRUE(Inked().empty());
}

TEST_F(GlyphTextTest, FirstCharacterStartsEightColumnsRightAndOneRowBelowTheOrigin) {
    FillGlyph('A' + 1);
    Draw(0, 0, "A");
    EXPECT_EQ(Inked(), Block(8, 1, 8, 8));
}

TEST_F(GlyphTextTest, CharactersFollowEachOtherEveryEightColumns) {
    FillGlyph('A' + 1);
    FillGlyph('B' + 1);
    Draw(20, 170, "A B");  // the space's glyph is empty
    Pixels expected = Block(28, 171, 8, 8);
    expected.merge(Block(44, 171, 8, 8));
    EXPECT_EQ(Inked(), expected);
}

// A glyph with one bit in each row, in a different column: the text shows exactly those bits,
// and between them the page keeps what it held.
TEST_F(GlyphTextTest, ClearGlyphBitsLeaveThePageAsItWas) {
    const int glyph = 'x' + 1;
    Pixels expected;
    for (int row = 1; row <= 8; ++row) {
        const int column = (row * 3) % 8;
        GlyphBits[glyph][row][column] = 1;
        expected.insert({100 + 8 + column, 50 + row});
    }
    Draw(100, 50, "x");
    EXPECT_EQ(Inked(), expected);
}

// Code 255 is the last glyph, 256; glyph 255 is filled so that an off-by-one would show.
TEST_F(GlyphTextTest, CodeTwoHundredFiftyFiveUsesGlyph256) {
    FillGlyph(255);
    GlyphBits[256][2][5] = 1;
    Draw(30, 40, "\xFF");
    EXPECT_EQ(Inked(), (Pixels{{30 + 8 + 5, 40 + 2}}));
}

}  // namespace
