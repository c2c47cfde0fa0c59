#include "host/core/FrameColours.h"

#include <array>
#include <cstring>
#include <vector>

namespace {
std::array<uint8_t, 768> To8Bits(const DacColours& dac) {
    std::array<uint8_t, 768> colours;
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = DacComponentTo8Bits(dac[i]);
    return colours;
}
}  // namespace

void FrameToRgb(const DisplayFrame& frame, uint8_t* rgb) {
    // Each row in the palette it was shown with; most frames have one.
    std::vector<std::array<uint8_t, 768>> palettes{To8Bits(frame.dac)};
    for (const DacColours& later : frame.laterDacs) palettes.push_back(To8Bits(later));
    const uint8_t* pixel = frame.pixels.data();
    for (int row = 0; row < DisplayRows; ++row) {
        const std::array<uint8_t, 768>& colours = palettes[frame.rowDac[size_t(row)]];
        for (int x = 0; x < DisplayRowBytes; ++x, ++pixel, rgb += 3) std::memcpy(rgb, &colours[size_t(*pixel) * 3], 3);
    }
}
