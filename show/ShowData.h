#pragma once
// The show's tables and buffers: globals that live for the whole run, zero at program start.
#include <cstdint>

#include "machine/FarPointer.h"

struct Box {
    int16_t X;          // centre column
    int16_t Y;          // centre row
    int16_t Width;
    int16_t Height;
    int16_t Direction;  // 1 up, 2 right, 3 down, 4 left
    int16_t Steps;      // pixels moved since the last change of direction
    int16_t Colour;     // low byte: palette index
};

constexpr int BoxCount = 14;
extern Box Boxes[BoxCount + 1];                // [1..14]; entry 0 unused

extern uint8_t RomFontCopy[256 + 1][8 + 1];     // [glyph 1..256][row 1..8]
extern uint8_t GlyphBits[256 + 1][8 + 1][8];    // [glyph 1..256][row 1..8][column 0..7], 0 or 1
extern int16_t WaveTable[320];

extern uint16_t WorkPage;          // segments of the two heap pages
extern uint16_t BackdropPage;
extern FarPointer ShowPalette;     // 768-byte heap blocks
extern FarPointer PicturePalette;

void ResetShowGlobals();
