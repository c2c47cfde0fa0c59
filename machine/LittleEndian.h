#pragma once
// Numbers as the PC keeps them in memory and as the files of its era store them: least
// significant byte first, whatever the host's own order. The one writer of them for the
// pictures made at build time (BMP) and the sound written headless (WAV).
#include <cstdint>
#include <vector>

inline void PutLittle16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void PutLittle32(std::vector<uint8_t>& out, uint32_t value) {
    PutLittle16(out, value & 0xFFFF);
    PutLittle16(out, value >> 16);
}
