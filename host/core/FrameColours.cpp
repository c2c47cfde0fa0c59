#include "host/core/FrameColours.h"

#include <array>
#include <cstring>
#include <vector>

namespace {
// Each row in the palette it was shown with; most frames have one. `Bytes` a pixel: 3 for RGB,
// 4 for RGBA with the alpha opaque.
template <size_t Bytes>
void FrameToColours(const DisplayFrame& frame, uint8_t* out) {
    std::vector<std::array<uint8_t, 256 * Bytes>> palettes(1 + frame.laterDacs.size());
    for (size_t p = 0; p < palettes.size(); ++p) {
        const DacColours& dac = p == 0 ? frame.dac : frame.laterDacs[p - 1];
        for (size_t i = 0; i < 256; ++i) {
            for (size_t c = 0; c < 3; ++c) palettes[p][i * Bytes + c] = DacComponentTo8Bits(dac[i * 3 + c]);
            if constexpr (Bytes == 4) palettes[p][i * 4 + 3] = 255;
        }
    }
    const uint8_t* pixel = frame.pixels.data();
    for (int row = 0; row < DisplayRows; ++row) {
        const std::array<uint8_t, 256 * Bytes>& colours = palettes[frame.rowDac[size_t(row)]];
        for (int x = 0; x < DisplayRowBytes; ++x, ++pixel, out += Bytes)
            std::memcpy(out, &colours[size_t(*pixel) * Bytes], Bytes);
    }
}
}  // namespace

void FrameToRgb(const DisplayFrame& frame, uint8_t* rgb) { FrameToColours<3>(frame, rgb); }

void FrameToRgba(const DisplayFrame& frame, uint8_t* rgba) { FrameToColours<4>(frame, rgba); }
