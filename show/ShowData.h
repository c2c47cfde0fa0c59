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

// Where the set-up puts the boxes (SetStartingBoxes); entry 0 unused.
inline constexpr Box StartingBoxes[BoxCount + 1] = {
    {},
    {160, 80, 45, 55, 1, 1, 3},   {120, 90, 65, 65, 3, 3, 3},   {100, 120, 60, 50, 2, 8, 4},
    {150, 120, 45, 45, 4, 5, 5},  {190, 70, 65, 45, 1, 9, 6},   {200, 130, 50, 55, 3, 1, 7},
    {250, 80, 55, 55, 2, 2, 8},   {160, 80, 45, 55, 3, 1, 5},   {120, 90, 65, 65, 1, 3, 3},
    {100, 120, 60, 50, 4, 8, 4},  {150, 120, 45, 45, 2, 5, 5},  {190, 70, 65, 45, 2, 9, 6},
    {200, 130, 50, 55, 4, 1, 7},  {250, 80, 55, 55, 1, 2, 8},
};

extern uint8_t RomFontCopy[256 + 1][8 + 1];     // [glyph 1..256][row 1..8]
extern uint8_t GlyphBits[256 + 1][8 + 1][8];    // [glyph 1..256][row 1..8][column 0..7], 0 or 1
extern int16_t WaveTable[320];

extern uint16_t WorkPage;          // segments of the two heap pages
extern uint16_t BackdropPage;
extern FarPointer ShowPalette;     // 768-byte heap blocks
extern FarPointer PicturePalette;

void ResetShowGlobals();
