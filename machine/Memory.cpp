/*
 * Moves words, far pointers and blocks in and out of the PC's memory, addressed by segment and
 * offset. Words and larger values are put together from Read8 and Write8, low byte first, with
 * each offset cut to 16 bits so that it wraps within its segment. The block operations store
 * straight into bytes_ when the range is one piece below the ROM, passing the screen gate first if
 * it meets the screen, and otherwise go byte by byte.
 */
#include "machine/Memory.h"

Memory::Memory() = default;

uint16_t Memory::Read16(uint16_t segment, uint16_t offset) const {
    // A word at offset FFFFh has its high byte at offset 0 of the same segment, not in the next
    // one.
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
    if (OnePieceBelowRom(offset, linear, length)) {
        if (MeetsScreen(linear, uint32_t(length))) PassScreenGate();
        std::memcpy(&bytes_[linear], data, length);
        return;
    }
    // The cast wraps the offset: 32 bytes written at FFF0h fill FFF0h to FFFFh, then 0000h to
    // 000Fh.
    for (size_t i = 0; i < length; ++i) Write8(segment, uint16_t(offset + i), data[i]);
}

void Memory::Fill(uint16_t segment, uint16_t offset, uint32_t count, uint8_t value) {
    const uint32_t linear = LinearAddress(segment, offset);
    if (OnePieceBelowRom(offset, linear, count)) {
        if (MeetsScreen(linear, count)) [[unlikely]] PassScreenGate();
        std::memset(&bytes_[linear], value, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) Write8(segment, uint16_t(offset + i), value);
}

void Memory::FillRows(uint16_t segment, const uint16_t* rowOffsets, uint16_t rows, uint16_t column, uint16_t count,
                      uint8_t value, uint16_t limit) {
    const uint32_t base = LinearAddress(segment, 0);
    // The test covers the whole 64 KiB window, whatever the rows touch: segment E001h ends at
    // F0010h and so goes through Fill, which checks each run by itself.
    if (base + 0x10000 > 0xF0000u || MeetsScreen(base, 0x10000)) {
        for (uint16_t row = 0; row < rows; ++row)
            RunBelowLimit(uint16_t(rowOffsets[row] + column), count, limit,
                          [&](uint16_t offset, uint16_t bytes) { Fill(segment, offset, bytes, value); });
        return;
    }
    // The whole segment lies in plain memory: the rows are stores into one array.
    uint8_t* page = &bytes_[base];
    // The last start whose row still ends at or before the limit: for a limit of 64000 and a count
    // of 320 it is 63680, and a row starting at 63681 goes to RunBelowLimit.
    const uint32_t lastWholeStart = count <= limit ? uint32_t(limit - count) : 0;
    // Needed beside lastWholeStart, which is 0 when the count exceeds the limit: a row starting at
    // 0 would otherwise be stored whole, past the limit.
    const bool anyWhole = count <= limit;
    for (uint16_t row = 0; row < rows; ++row) {
        const uint16_t start = uint16_t(rowOffsets[row] + column);
        if (anyWhole && start <= lastWholeStart) {
            std::memset(page + start, value, count);
        } else {
            RunBelowLimit(start, count, limit, [&](uint16_t offset, uint16_t bytes) { std::memset(page + offset, value, bytes); });
        }
    }
}

void Memory::Copy(uint16_t sourceSegment, uint16_t sourceOffset, uint16_t destinationSegment,
                  uint16_t destinationOffset, uint32_t bytes) {
    const uint32_t source = LinearAddress(sourceSegment, sourceOffset);
    const uint32_t destination = LinearAddress(destinationSegment, destinationOffset);
    // A forward copy onto an overlapping range further up repeats the source; only that case
    // (and the wrapping ones) needs the byte-by-byte loop.
    const bool overlapsAhead = destination > source && destination < source + bytes;
    // The source has looser bounds than the destination: it is only read, so it may lie in the
    // ROM, but it must not wrap in its segment or pass the end of memory.
    if (OnePieceBelowRom(destinationOffset, destination, bytes) && uint32_t(sourceOffset) + bytes <= 0x10000 &&
        source + bytes <= MemorySize && !overlapsAhead) {
        if (MeetsScreen(destination, bytes)) [[unlikely]] PassScreenGate();
        // An overlap with the destination below the source still gets here, and memmove gives what
        // a forward byte copy would.
        std::memmove(&bytes_[destination], &bytes_[source], bytes);
        return;
    }
    // Copying 3 bytes from 100h to 101h in plain memory reads each byte just written, so the byte
    // at 100h ends up in 101h, 102h and 103h.
    for (uint32_t i = 0; i < bytes; ++i)
        Write8(destinationSegment, uint16_t(destinationOffset + i), Read8(sourceSegment, uint16_t(sourceOffset + i)));
}

FarPointer Memory::ReadFarPointer(uint16_t segment, uint16_t offset) const {
    // The offset comes first in memory: bytes 05 00 34 12 are 1234:0005.
    return FarPointer{Read16(segment, offset), Read16(segment, uint16_t(offset + 2))};
}

void Memory::WriteFarPointer(uint16_t segment, uint16_t offset, FarPointer value) {
    Write16(segment, offset, value.offset);
    Write16(segment, uint16_t(offset + 2), value.segment);
}

void Memory::WriteRom(uint16_t offset, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) bytes_[LinearAddress(RomSegment, uint16_t(offset + i))] = data[i];
}
