#pragma once
// F12: the frame on screen written as two PNG pictures, the display's own 320 x 200 pixels and
// a 1600 x 1200 one in which every pixel is a 5 x 6 block, which is exactly 4:3 with no blur.
#include <cstdint>
#include <string>
#include <vector>

#include "machine/VgaCard.h"

// 24-bit RGB, row-major, top row first.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
};

// The VGA DAC holds 6 bits per component; spreading them over 8 bits (v << 2 | v >> 4) maps
// 0 to 0 and 63 to 255, as the monitor's full range.
constexpr uint8_t DacToEightBits(uint8_t component) {
    return uint8_t((component & 63) << 2 | (component & 63) >> 4);
}

RgbImage FrameToRgb(const DisplayFrame& frame);
RgbImage EnlargeByBlocks(const RgbImage& image, int blockWidth, int blockHeight);

// Writes an 8-bit RGB PNG. Returns false and fills `error` when the file cannot be written.
bool WritePng(const RgbImage& image, const std::string& path, std::string* error);

// Writes `<stem>-320x200.png` and `<stem>-1600x1200.png` into `folder`, with the first stem
// "screenshot-NNN" whose files do not exist yet. Returns the two paths (empty on failure).
std::vector<std::string> WriteScreenshots(const DisplayFrame& frame, const std::string& folder,
                                          std::string* error);
