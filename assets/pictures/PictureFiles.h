#pragma once
// Writing the pictures out: the 8-bit BMP files the demo loads and the PNG contact sheet that
// shows all of them as the DAC displays them.
#include <cstdint>
#include <string>
#include <vector>

#include "PictureTypes.h"

constexpr uint32_t BmpHeaderBytes = 14 + 40;
constexpr uint32_t BmpColourTableBytes = PaletteEntries * 4;
constexpr uint32_t BmpFileBytes = BmpHeaderBytes + BmpColourTableBytes + PicturePixels;  // 65078

// A 6-bit DAC level widened to 8 bits with its top bits repeated below, so that 63 becomes 255
// and dropping the two low bits gives the level back exactly.
constexpr uint8_t WidenDacLevel(uint8_t level) { return uint8_t(level << 2 | level >> 4); }

std::vector<uint8_t> EncodeBmp(const IndexedPicture& picture);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The pictures in a grid of `columns`, separated by a thin dark gap.
bool WriteContactSheet(const std::string& path, const std::vector<IndexedPicture>& pictures, int columns);
