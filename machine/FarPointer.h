#pragma once
// A real-mode address: a 16-bit segment and a 16-bit offset. Stored in memory as the offset
// word followed by the segment word.
#include <cstdint>

struct FarPointer {
    uint16_t offset = 0;
    uint16_t segment = 0;
    friend bool operator==(const FarPointer&, const FarPointer&) = default;
};

// linear = segment * 16 + offset; the 8086 wraps at 1 MiB (no A20).
constexpr uint32_t LinearAddress(uint16_t segment, uint16_t offset) {
    return ((uint32_t(segment) << 4) + offset) & 0xFFFFFu;
}
