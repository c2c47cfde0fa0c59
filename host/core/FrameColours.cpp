#include "host/core/FrameColours.h"

#include <array>
#include <cstring>

void FrameToRgb(const DisplayFrame& frame, uint8_t* rgb) {
    std::array<uint8_t, 768> colours;
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = DacComponentTo8Bits(frame.dac[i]);
    for (size_t i = 0; i < frame.pixels.size(); ++i, rgb += 3)
        std::memcpy(rgb, &colours[size_t(frame.pixels[i]) * 3], 3);
}
