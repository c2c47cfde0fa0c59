/*
 * Builds the wider accesses from single bytes, low byte first, so that each byte wraps inside its
 * segment and each program write passes the ROM check in Write8. WriteBytes may skip that path
 * only where neither rule can matter, and WriteRom goes round the check on purpose.
 */
#include "machine/Memory.h"

Memory::Memory() = default;

uint16_t Memory::Read16(uint16_t segment, uint16_t offset) const {
    // A word at offset FFFFh takes its high byte from offset 0 of the same segment.
    return uint16_t(Read8(segment, offset) | (Read8(segment, uint16_t(offset + 1)) << 8));
}

uint32_t Memory::Read32(uint16_t segment, uint16_t offset) const {
    return uint32_t(Read16(segment, offset)) | (uint32_t(Read16(segment, uint16_t(offset + 2))) << 16);
}

void Memory::Write16(uint16_t segment, uint16_t offset, uint16_t value) {
    Write8(segment, offset, uint8_t(value));
    Write8(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}

void Memory::Write32(uint16_t segment, uint16_t offset, uint32_t value) {
    Write16(segment, offset, uint16_t(value));
    Write16(segment, uint16_t(offset + 2), uint16_t(value >> 16));
}

void Memory::WriteBytes(uint16_t segment, uint16_t offset, const uint8_t* data, size_t length) {
    const uint32_t linear = LinearAddress(segment, offset);
    // Within the segment and below the ROM: one copy (the usual case, a disk transfer).
    if (size_t(offset) + length <= 0x10000 && linear + length <= 0xF0000u) {
        std::memcpy(&bytes_[linear], data, length);
        return;
    }
    // This block wraps or reaches the ROM: 20h bytes at offset FFF0h put their last 16 at offset
    // 0.
    for (size_t i = 0; i < length; ++i) Write8(segment, uint16_t(offset + i), data[i]);
}

FarPointer Memory::ReadFarPointer(uint16_t segment, uint16_t offset) const {
    return FarPointer{Read16(segment, offset), Read16(segment, uint16_t(offset + 2))};
}

void Memory::WriteFarPointer(uint16_t segment, uint16_t offset, FarPointer value) {
    Write16(segment, offset, value.offset);
    Write16(segment, uint16_t(offset + 2), value.segment);
}

void Memory::WriteRom(uint16_t offset, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) bytes_[LinearAddress(RomSegment, uint16_t(offset + i))] = data[i];
}
