#pragma once
// The PC's 1 MiB of memory, addressed as segment:offset. An offset sum wraps inside its 64 KiB
// segment (callers pass 16-bit offsets, so offset + n is taken modulo 10000h). The ROM at
// F0000h-FFFFFh ignores writes from the program.
//
// The screen's checkpoint: the line-by-line display needs to hear of a write into the displayed
// frame buffer (A0000h..AF9FFh) before it lands, so that the rows the beam has passed keep what
// they showed. Every write method below tells the screen gate first when it reaches that range
// (one comparison for a write elsewhere), and there is no other way to change memory: a device,
// a BIOS or DOS routine or a resident program that writes through this class cannot forget it.
#include <array>
#include <cstdint>
#include <cstring>

#include "machine/FarPointer.h"

constexpr uint32_t MemorySize = 0x100000;
constexpr uint16_t VideoSegment = 0xA000;   // mode 13h frame buffer, 64000 bytes
constexpr uint16_t RomSegment = 0xF000;
constexpr uint16_t RomFontOffset = 0xFA6E;  // 8 x 8 font, codes 0..127
constexpr uint16_t BiosDataSegment = 0x0040;
constexpr uint32_t ScreenFirst = 0xA0000;  // the displayed frame buffer: 320 x 200 bytes
constexpr uint32_t ScreenBytes = 64000;

// The parts of a row's run of `count` bytes from offset `start` (the run wrapping at 64 KiB) that
// lie below offset `limit`: `part(offset, bytes)` for the part from the start, then for the
// wrapped part from offset 0. A run that fits below the limit is one part.
template <typename Part>
void RunBelowLimit(uint16_t start, uint16_t count, uint16_t limit, Part part) {
    const uint32_t end = uint32_t(start) + count;  // exclusive; beyond 10000h the run has wrapped to 0
    if (start < limit) {
        const uint32_t stop = end < limit ? end : limit;
        if (stop > start) part(start, uint16_t(stop - start));
    }
    if (end > 0x10000 && limit != 0) {
        const uint32_t wrapped = end - 0x10000;
        part(uint16_t(0), uint16_t(wrapped < limit ? wrapped : limit));
    }
}

// Told before any byte of the displayed frame buffer is written (the VGA card).
class ScreenWriteGate {
public:
    virtual void BeforeScreenWrite() = 0;

protected:
    ~ScreenWriteGate() = default;
};

class Memory {
public:
    Memory();

    uint8_t Read8(uint16_t segment, uint16_t offset) const { return bytes_[LinearAddress(segment, offset)]; }
    uint16_t Read16(uint16_t segment, uint16_t offset) const;
    uint32_t Read32(uint16_t segment, uint16_t offset) const;
    void Write8(uint16_t segment, uint16_t offset, uint8_t value) {
        const uint32_t linear = LinearAddress(segment, offset);
        if (InScreen(linear)) [[unlikely]] PassScreenGate();
        if (!IsRom(linear)) bytes_[linear] = value;
    }
    void Write16(uint16_t segment, uint16_t offset, uint16_t value);
    void Write32(uint16_t segment, uint16_t offset, uint32_t value);
    // `length` bytes from segment:offset upwards, as that many Write8 would store them.
    void WriteBytes(uint16_t segment, uint16_t offset, const uint8_t* data, size_t length);
    // `count` bytes of `value` from segment:offset upwards, as that many Write8 would.
    void Fill(uint16_t segment, uint16_t offset, uint32_t count, uint8_t value);
    // `bytes` bytes copied forward, as the string instructions move them: ascending addresses,
    // each offset wrapping inside its segment, so a copy onto an overlapping range further up
    // repeats the source.
    void Copy(uint16_t sourceSegment, uint16_t sourceOffset, uint16_t destinationSegment,
              uint16_t destinationOffset, uint32_t bytes);
    // For each of `rows` offsets at `rowOffsets`, the parts below `limit` of a run of `count`
    // bytes of `value` from segment:(offset + column) (RunBelowLimit), as Fill would store them.
    void FillRows(uint16_t segment, const uint16_t* rowOffsets, uint16_t rows, uint16_t column, uint16_t count,
                  uint8_t value, uint16_t limit);
    FarPointer ReadFarPointer(uint16_t segment, uint16_t offset) const;
    void WriteFarPointer(uint16_t segment, uint16_t offset, FarPointer value);

    // Every byte back to 0, the ROM included (the machine's reset, before its devices start:
    // no display is scanning).
    void Clear() { bytes_.fill(0); }

    // The screen's gate, or none (nullptr). The VGA card sets itself as it is made.
    void SetScreenGate(ScreenWriteGate* gate) { screenGate_ = gate; }

    // Writes that the ROM accepts: only the machine's own start-up uses this.
    void WriteRom(uint16_t offset, const uint8_t* data, size_t length);

    // Read access for devices that scan memory (the VGA display reads A0000h..AF9FFh). Writes
    // go through the methods above, never through a pointer.
    const uint8_t* Linear(uint32_t address) const { return &bytes_[address]; }

    // Whether bytes first .. first + count - 1 (linear, not wrapping) meet the displayed frame
    // buffer.
    static bool MeetsScreen(uint32_t first, uint32_t count) {
        return first < ScreenFirst + ScreenBytes && first + count > ScreenFirst && count != 0;
    }

private:
    static bool IsRom(uint32_t linear) { return linear >= 0xF0000u; }
    static bool InScreen(uint32_t linear) { return linear - ScreenFirst < ScreenBytes; }
    // Whether `count` bytes from segment:offset lie in one piece below the ROM.
    static bool OnePieceBelowRom(uint16_t offset, uint32_t linear, size_t count) {
        return size_t(offset) + count <= 0x10000 && linear + count <= 0xF0000u;
    }
    void PassScreenGate() {
        if (screenGate_) screenGate_->BeforeScreenWrite();
    }
    std::array<uint8_t, MemorySize> bytes_{};
    ScreenWriteGate* screenGate_ = nullptr;
};
