#include "machine/RealMode.h"

#include <cstring>
#include <functional>

#include "machine/Machine.h"
#include "machine/MachineCosts.h"
#include "machine/VgaCard.h"

namespace {
// What a pollable read looked at, for the machine's poll record.
constexpr uint32_t ByteReadKey = 0x000000;
constexpr uint32_t WordReadKey = 0x100000;
constexpr uint32_t FarPointerReadKey = 0x200000;
constexpr uint32_t PortReadKey = 0x300000;

// Whether a block move into `segment` may store into the displayed frame buffer (A0000h..AF9FFh):
// segments 9001h to AF9Fh reach it.
bool SegmentMeetsFrameBuffer(uint16_t segment) {
    constexpr uint16_t first = VideoSegment - 0x1000 + 1, last = VideoSegment + (DisplayRows * DisplayRowBytes) / 16 - 1;
    return uint16_t(segment - first) <= uint16_t(last - first);
}

// A block move into a segment that reaches the frame buffer, of `units` units, each `unitCost`,
// whose stores `store(from, to)` makes: while a row begins during it, the rows see its stores by
// their time; otherwise they take effect once its time is spent. Out of line, and chosen by the
// segment alone before anything else: the show's box fills make millions of moves, nearly all
// off the screen, and that one comparison is all they pay.
[[gnu::noinline]] void BlockMoveNearTheScreen(uint32_t units, ClockTime unitCost,
                                              const std::function<void(uint32_t, uint32_t)>& store) {
    Machine& machine = Machine::Current();
    const ClockTime cost = ClockTime(units) * unitCost;
    if (machine.vga().RowBeginsBy(machine.Now() + cost)) {
        machine.vga().ScanDuringBlockWrite(machine.Now(), units, unitCost, store);
        machine.Spend(cost);
    } else {
        machine.Spend(cost);
        store(0, units);
    }
}

}  // namespace

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
    Machine& machine = Machine::Current();
    machine.Spend(MachineCosts::MemoryAccess);
    const uint8_t value = machine.memory().Read8(segment, offset);
    machine.NotePollableRead(ByteReadKey | LinearAddress(segment, offset), value);
    return value;
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
    Machine& machine = Machine::Current();
    machine.Spend(MachineCosts::MemoryAccess);
    const uint16_t value = machine.memory().Read16(segment, offset);
    machine.NotePollableRead(WordReadKey | LinearAddress(segment, offset), value);
    return value;
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
    Machine& machine = Machine::Current();
    machine.Spend(MachineCosts::MemoryAccess);
    machine.memory().Write8(segment, offset, value);
    machine.NoteChange();
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    Machine& machine = Machine::Current();
    machine.Spend(MachineCosts::MemoryAccess);
    machine.memory().Write16(segment, offset, value);
    machine.NoteChange();
}

FarPointer PeekFarPointer(uint16_t segment, uint16_t offset) {
    Machine& machine = Machine::Current();
    machine.Spend(2 * MachineCosts::MemoryAccess);  // LES: two words
    const FarPointer value = machine.memory().ReadFarPointer(segment, offset);
    machine.NotePollableRead(FarPointerReadKey | LinearAddress(segment, offset),
                             uint32_t(value.offset) | (uint32_t(value.segment) << 16));
    return value;
}

void MoveDoubleWords(uint16_t sourceSegment, uint16_t sourceOffset, uint16_t destinationSegment,
                     uint16_t destinationOffset, uint16_t count) {
    Machine& machine = Machine::Current();
    if (SegmentMeetsFrameBuffer(destinationSegment)) [[unlikely]] {
        BlockMoveNearTheScreen(count, MachineCosts::MoveDoubleWord, [=, &machine](uint32_t from, uint32_t to) {
            machine.memory().Copy(sourceSegment, uint16_t(sourceOffset + from * 4), destinationSegment,
                                  uint16_t(destinationOffset + from * 4), (to - from) * 4);
        });
    } else {
        machine.Spend(ClockTime(count) * MachineCosts::MoveDoubleWord);
        machine.memory().Copy(sourceSegment, sourceOffset, destinationSegment, destinationOffset, uint32_t(count) * 4);
    }
    machine.NoteChange();
    machine.NoteBlockMove({sourceOffset, sourceSegment}, {destinationOffset, destinationSegment}, uint32_t(count) * 4);
}

void MoveBytes(uint16_t sourceSegment, uint16_t sourceOffset, uint16_t destinationSegment,
               uint16_t destinationOffset, uint16_t count) {
    Machine& machine = Machine::Current();
    if (SegmentMeetsFrameBuffer(destinationSegment)) [[unlikely]] {
        BlockMoveNearTheScreen(count, MachineCosts::MoveByte, [=, &machine](uint32_t from, uint32_t to) {
            machine.memory().Copy(sourceSegment, uint16_t(sourceOffset + from), destinationSegment,
                                  uint16_t(destinationOffset + from), to - from);
        });
    } else {
        machine.Spend(ClockTime(count) * MachineCosts::MoveByte);
        machine.memory().Copy(sourceSegment, sourceOffset, destinationSegment, destinationOffset, count);
    }
    machine.NoteChange();
    machine.NoteBlockMove({sourceOffset, sourceSegment}, {destinationOffset, destinationSegment}, count);
}

void StoreBytes(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value) {
    Machine& machine = Machine::Current();
    if (SegmentMeetsFrameBuffer(segment)) [[unlikely]] {
        BlockMoveNearTheScreen(count, MachineCosts::StoreByte, [=, &machine](uint32_t from, uint32_t to) {
            machine.memory().Fill(segment, uint16_t(offset + from), to - from, value);
        });
    } else {
        machine.Spend(ClockTime(count) * MachineCosts::StoreByte);
        machine.memory().Fill(segment, offset, count, value);
    }
    machine.NoteChange();
}

void FillRows(uint16_t segment, const uint16_t* rowOffsets, uint16_t rows, uint16_t column, uint16_t count,
              uint8_t value, uint16_t limit) {
    Machine& machine = Machine::Current();
    // Each row's parts are block stores of their own, with their time and their point for the
    // due events. When no event can fall inside the whole fill and no row is near the screen,
    // nothing could tell the rows apart in time: the time is spent once, the rows stored after
    // it, the same machine state as store by store.
    if (!SegmentMeetsFrameBuffer(segment)) [[likely]] {
        uint32_t bytes = 0;
        const bool anyWhole = count <= limit;
        for (uint16_t row = 0; row < rows; ++row) {
            const uint16_t start = uint16_t(rowOffsets[row] + column);
            if (anyWhole && start <= limit - count) {
                bytes += count;
            } else {
                RunBelowLimit(start, count, limit, [&](uint16_t, uint16_t n) { bytes += n; });
            }
        }
        if (bytes == 0) return;  // no store at all, as row by row
        const ClockTime cost = ClockTime(bytes) * MachineCosts::StoreByte;
        if (machine.Now() + cost < machine.scheduler().NextEventTime()) {
            machine.Spend(cost);
            machine.memory().FillRows(segment, rowOffsets, rows, column, count, value, limit);
            machine.NoteChange();
            return;
        }
    }
    for (uint16_t row = 0; row < rows; ++row)
        RunBelowLimit(uint16_t(rowOffsets[row] + column), count, limit,
                      [&](uint16_t offset, uint16_t n) { StoreBytes(segment, offset, n, value); });
}

uint8_t InPort(uint16_t port) {
    Machine& machine = Machine::Current();
    machine.Spend(MachineCosts::PortAccess);
    const uint8_t value = machine.ports().Read(port);
    if (machine.ports().IsPollable(port)) {
        machine.NotePollableRead(PortReadKey | port, value);
    } else {
        machine.NoteChange();  // reading it has an effect (the DAC's read index moves on)
    }
    return value;
}

void OutPort(uint16_t port, uint8_t value) {
    Machine& machine = Machine::Current();
    machine.Spend(MachineCosts::PortAccess);
    machine.ports().Write(port, value);
    machine.NoteChange();
}

void DisableInterrupts() {
    Machine& machine = Machine::Current();
    machine.Spend(MachineCosts::InterruptFlagChange);
    machine.SetInterruptsEnabled(false);
    machine.NoteChange();
}

void EnableInterrupts() {
    Machine& machine = Machine::Current();
    machine.Spend(MachineCosts::InterruptFlagChange);
    machine.NoteChange();
    machine.SetInterruptsEnabled(true);
}

void CallInterrupt(uint8_t vector, Registers& regs) { Machine::Current().Interrupt(vector, regs); }

void CallFar(FarPointer entry, uint16_t argument) { Machine::Current().FarCall(entry, argument); }
