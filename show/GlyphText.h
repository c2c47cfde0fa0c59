#pragma once
#include <cstdint>

#include "runtime/ShortString.h"

// A text in one colour; character i covers columns x + 8i .. x + 8i + 7, rows y + 1 .. y + 8.
void DrawGlyphText(int16_t x, int16_t y, uint8_t colour, uint16_t page, const ShortString& text);
// A text in colour 60 along the standing cosine wave; columns outside 0..318 are skipped.
void DrawWaveText(int16_t baseY, int16_t scrollX, const ShortString& text, uint16_t page);
