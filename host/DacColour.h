#pragma once
// One rule for showing the DAC's 6-bit components on 8-bit displays and in files: v * 255 / 63,
// rounded, so 0 stays 0 and 63 becomes 255. Frames, screenshots, the window and recordings all
// use it, so that a frame looks the same wherever it is shown. The DAC keeps six bits.
#include <cstdint>

constexpr uint8_t DacComponentTo8Bits(uint8_t component) {
    return uint8_t(((component & 63) * 255 + 31) / 63);
}
