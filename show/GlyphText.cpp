// The two text renderers. They store one pixel per set glyph bit and leave every other pixel as
// the page has it, so a text lies over whatever was drawn before it. Coordinates are 16-bit
// words that wrap, as the callers' arithmetic does.
#include "show/GlyphText.h"

#include "show/ShowData.h"
#include "vga/VgaGraphics.h"

namespace {

constexpr int GlyphRows = 8;
constexpr int GlyphColumns = 8;
constexpr uint8_t WaveColour = 60;
// The wave text clips to columns 0..318: the last column of the screen is never drawn.
constexpr int16_t FirstWaveColumn = 0;
constexpr int16_t WaveColumnLimit = 319;

// Glyph numbers are one above the character code.
int GlyphOf(char character) {
    return int(uint8_t(character)) + 1;
}

}  // namespace

void DrawGlyphText(int16_t x, int16_t y, uint8_t colour, uint16_t page, const ShortString& text) {
    for (int i = 1; i <= text.length; ++i) {
        const int glyph = GlyphOf(text[i]);
        // Character i starts 8i columns right of the origin, so the first sits 8 pixels in.
        const uint16_t left = uint16_t(x + 8 * i);
        for (int row = 1; row <= GlyphRows; ++row) {
            const uint16_t screenRow = uint16_t(y + row);
            for (int column = 0; column < GlyphColumns; ++column) {
                if (GlyphBits[glyph][row][column]) PutPixel(uint16_t(left + column), screenRow, colour, page);
            }
        }
    }
}

void DrawWaveText(int16_t baseY, int16_t scrollX, const ShortString& text, uint16_t page) {
    for (int i = 1; i <= text.length; ++i) {
        const int glyph = GlyphOf(text[i]);
        for (int row = 1; row <= GlyphRows; ++row) {
            for (int column = 0; column < GlyphColumns; ++column) {
                if (!GlyphBits[glyph][row][column]) continue;
                const int16_t screenColumn = int16_t(scrollX + 8 * i + column);
                if (screenColumn < FirstWaveColumn || screenColumn >= WaveColumnLimit) continue;
                // The lift belongs to the screen column, so the wave stands while the text scrolls.
                const uint16_t screenRow = uint16_t(baseY + row + WaveTable[screenColumn]);
                PutPixel(uint16_t(screenColumn), screenRow, WaveColour, page);
            }
        }
    }
}
