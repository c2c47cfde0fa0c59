#pragma once
// A displayed frame as a PNG: 320 x 200, 8-bit RGB, each pixel the colour of its DAC entry with
// the 6-bit components scaled to 8 bits (v * 255 / 63, rounded).
#include <cstdint>
#include <string>

#include "machine/VgaCard.h"

constexpr uint8_t DacComponentTo8Bits(uint8_t component) { return uint8_t((component * 255 + 31) / 63); }

// False, with the reason, when the file cannot be written.
bool WriteFramePng(const DisplayFrame& frame, const std::string& path, std::string& error);
