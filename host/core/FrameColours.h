#pragma once
// One rule for showing the DAC's 6-bit components on 8-bit displays and in files: v * 255 / 63,
// rounded, so 0 stays 0 and 63 becomes 255, and the one conversion of a frame to RGB on it.
// Frames, screenshots, the window and recordings all use them, so that a frame looks the same
// wherever it is shown.
#include <cstdint>

#include "machine/VgaCard.h"

constexpr uint8_t DacComponentTo8Bits(uint8_t component) { return uint8_t(((component & 63) * 255 + 31) / 63); }

// The frame as 320 x 200 x 3 bytes of RGB, top row first, each pixel its DAC entry's colour in
// the palette its row was shown with.
void FrameToRgb(const DisplayFrame& frame, uint8_t* rgb);
// The same as 320 x 200 x 4 bytes of RGBA, alpha 255: what a browser's canvas takes.
void FrameToRgba(const DisplayFrame& frame, uint8_t* rgba);
