#pragma once
// The machine's own 8 x 8 character font for codes 0 to 127, as the BIOS ROM keeps it at
// F000:FA6E: 8 bytes a character, top row first, bit 7 the leftmost pixel. Bit 0 (the
// rightmost column) is clear in every glyph, as PC fonts keep it for the gap between letters.
#include <array>
#include <cstdint>

std::array<uint8_t, 128 * 8> RomFont8x8();
