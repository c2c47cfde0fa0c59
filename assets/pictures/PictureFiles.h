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

// A 6-bit DAC level widened to 8 bits as the screen shows it, level * 255 / 63 rounded: other
// programs then show exactly the DAC's colour, and dropping the two low bits, as the loader
// does, gives the level back (4.05 * level + 0.5 never reaches 4 * level + 4).
constexpr uint8_t WidenDacLevel(uint8_t level) { return uint8_t((level * 255 + 31) / 63); }

std::vector<uint8_t> EncodeBmp(const IndexedPicture& picture);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The pictures in a grid of `columns`, separated by a thin dark gap.
// As the loader reads it back.
constexpr uint8_t NarrowToDacLevel(uint8_t component) { return uint8_t(component >> 2); }
static_assert([] {
    for (int level = 0; level < DacLevels; ++level)
        if (NarrowToDacLevel(WidenDacLevel(uint8_t(level))) != level) return false;
    return true;
}());

bool WriteContactSheet(const std::string& path, const std::vector<IndexedPicture>& pictures, int columns);
