// The show's tables and buffers, zero until the set-up fills them.
#include "show/ShowData.h"

#include <cstring>

Box Boxes[BoxCount + 1];
uint8_t RomFontCopy[256 + 1][8 + 1];
uint8_t GlyphBits[256 + 1][8 + 1][8];
// One vertical lift per screen column, rounded from a cosine times 45, so -45..45.
int16_t WaveTable[320];

// A segment is enough, because GetMem blocks begin at offset 0.
uint16_t WorkPage;
uint16_t BackdropPage;
FarPointer ShowPalette;
FarPointer PicturePalette;

// Frees nothing: the block addresses are only forgotten, and ShowProgram rebuilds the heap right
// afterwards.
void ResetShowGlobals() {
    std::memset(Boxes, 0, sizeof Boxes);
    std::memset(RomFontCopy, 0, sizeof RomFontCopy);
    std::memset(GlyphBits, 0, sizeof GlyphBits);
    std::memset(WaveTable, 0, sizeof WaveTable);
    WorkPage = 0;
    BackdropPage = 0;
    ShowPalette = FarPointer{};
    PicturePalette = FarPointer{};
}
