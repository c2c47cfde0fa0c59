#pragma once
// The PC's 1 MiB of memory, addressed as segment:offset. An offset sum wraps inside its 64 KiB
// segment (callers pass 16-bit offsets, so offset + n is taken modulo 10000h). The ROM at
// F0000h-FFFFFh ignores writes from the program.
#include <array>
#include <cstdint>
#include <cstring>

#include "machine/FarPointer.h"

constexpr uint32_t MemorySize = 0x100000;
constexpr uint16_t VideoSegment = 0xA000;   // mode 13h frame buffer, 64000 bytes
constexpr uint16_t RomSegment = 0xF000;
constexpr uint16_t RomFontOffset = 0xFA6E;  // 8 x 8 font, codes 0..127
constexpr uint16_t BiosDataSegment = 0x0040;

class Memory {
public:
    Memory();

    uint8_t Read8(uint16_t segment, uint16_t offset) const { return bytes_[LinearAddress(segment, offset)]; }
    uint16_t Read16(uint16_t segment, uint16_t offset) const;
    uint32_t Read32(uint16_t segment, uint16_t offset) const;
    void Write8(uint16_t segment, uint16_t offset, uint8_t value) {
        const uint32_t linear = LinearAddress(segment, offset);
        if (!IsRom(linear)) bytes_[linear] = value;
    }
    void Write16(uint16_t segment, uint16_t offset, uint16_t value);
    void Write32(uint16_t segment, uint16_t offset, uint32_t value);
    // `length` bytes from segment:offset upwards, as that many Write8 would store them.
    void WriteBytes(uint16_t segment, uint16_t offset, const uint8_t* data, size_t length);
    FarPointer ReadFarPointer(uint16_t segment, uint16_t offset) const;
    void WriteFarPointer(uint16_t segment, uint16_t offset, FarPointer value);

    // Writes that the ROM accepts: only the machine's own start-up uses this.
    void WriteRom(uint16_t offset, const uint8_t* data, size_t length);

    // Direct access for devices that scan memory (the VGA display reads A0000h..AF9FFh).
    const uint8_t* Linear(uint32_t address) const { return &bytes_[address]; }
    uint8_t* Linear(uint32_t address) { return &bytes_[address]; }

private:
    static bool IsRom(uint32_t linear) { return linear >= 0xF0000u; }
    std::array<uint8_t, MemorySize> bytes_{};
};
