#include "machine/RealMode.h"

#include <cstring>
#include <functional>

#include "machine/Machine.h"
#include "machine/MachineCosts.h"
#include "machine/VgaCard.h"

namespace {
// Copies `bytes` bytes forward, as the string instructions do: ascending addresses, each offset
// wrapping inside its segment, ROM ignoring the stores.
void CopyForward(Memory& memory, uint16_t sourceSegment, uint16_t sourceOffset, uint16_t destinationSegment,
                 uint16_t destinationOffset, uint32_t bytes) {
    const uint32_t source = LinearAddress(sourceSegment, sourceOffset);
    const uint32_t destination = LinearAddress(destinationSegment, destinationOffset);
    const bool noWrap = uint32_t(sourceOffset) + bytes <= 0x10000 && uint32_t(destinationOffset) + bytes <= 0x10000 &&
                        source + bytes <= MemorySize && destination + bytes <= 0xF0000;
    // A forward copy onto an overlapping range further up repeats the source; only that case
    // (and the wrapping ones) needs the byte-by-byte loop.
    const bool overlapsAhead = destination > source && destination < source + bytes;
    if (noWrap && !overlapsAhead) {
        std::memmove(memory.Linear(destination), memory.Linear(source), bytes);
        return;
    }
    for (uint32_t i = 0; i < bytes; ++i) {
        memory.Write8(destinationSegment, uint16_t(destinationOffset + i), memory.Read8(sourceSegment, uint16_t(sourceOffset + i)));
    }
}
// Whether a store at segment:offset lands in the displayed frame buffer (A0000h..AF9FFh).
bool InFrameBuffer(uint16_t segment, uint16_t offset) {
    return LinearAddress(segment, offset) - LinearAddress(VideoSegment, 0) < uint32_t(DisplayRows * DisplayRowBytes);
}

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

// REP STOSB's stores: one memset where the range neither wraps nor reaches the ROM.
inline void Fill(Memory& memory, uint16_t segment, uint16_t offset, uint32_t count, uint8_t value) {
    const uint32_t start = LinearAddress(segment, offset);
    if (uint32_t(offset) + count <= 0x10000 && start + count <= 0xF0000) {
        std::memset(memory.Linear(start), value, count);
    } else {
        for (uint32_t i = 0; i < count; ++i) memory.Write8(segment, uint16_t(offset + i), value);
    }
}
}  // namespace

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
    Machine& machine = Machine::Current();
    machine.Spend(MachineCosts::MemoryAccess);
    const uint8_t value = machine.memory().Read8(segment, offset);
    machine.NotePollableRead(PollKey::Byte(LinearAddress(segment, offset)), value);
    return value;
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
    Machine& machine = Machine::Current();
    machine.Spend(MachineCosts::MemoryAccess);
    const uint16_t value = machine.memory().Read16(segment, offset);
    machine.NotePollableRead(PollKey::Word(LinearAddress(segment, offset)), value);
    return value;
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
    Machine& machine = Machine::Current();
    machine.Spend(MachineCosts::MemoryAccess);
    if (InFrameBuffer(segment, offset)) machine.vga().BeforeFrameBufferWrite(machine.Now());
    machine.memory().Write8(segment, offset, value);
    machine.NoteChange();
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    Machine& machine = Machine::Current();
    machine.Spend(MachineCosts::MemoryAccess);
    if (InFrameBuffer(segment, offset) || InFrameBuffer(segment, uint16_t(offset + 1)))
        machine.vga().BeforeFrameBufferWrite(machine.Now());
    machine.memory().Write16(segment, offset, value);
    machine.NoteChange();
}

FarPointer PeekFarPointer(uint16_t segment, uint16_t offset) {
    Machine& machine = Machine::Current();
    machine.Spend(2 * MachineCosts::MemoryAccess);  // LES: two words
    const FarPointer value = machine.memory().ReadFarPointer(segment, offset);
    machine.NotePollableRead(PollKey::FarPointer(LinearAddress(segment, offset)),
                             uint32_t(value.offset) | (uint32_t(value.segment) << 16));
    return value;
}

void MoveDoubleWords(uint16_t sourceSegment, uint16_t sourceOffset, uint16_t destinationSegment,
                     uint16_t destinationOffset, uint16_t count) {
    Machine& machine = Machine::Current();
    if (SegmentMeetsFrameBuffer(destinationSegment)) [[unlikely]] {
        BlockMoveNearTheScreen(count, MachineCosts::MoveDoubleWord, [=, &machine](uint32_t from, uint32_t to) {
            CopyForward(machine.memory(), sourceSegment, uint16_t(sourceOffset + from * 4), destinationSegment,
                        uint16_t(destinationOffset + from * 4), (to - from) * 4);
        });
    } else {
        machine.Spend(ClockTime(count) * MachineCosts::MoveDoubleWord);
        CopyForward(machine.memory(), sourceSegment, sourceOffset, destinationSegment, destinationOffset, uint32_t(count) * 4);
    }
    machine.NoteChange();
    machine.NoteBlockMove({sourceOffset, sourceSegment}, {destinationOffset, destinationSegment}, uint32_t(count) * 4);
}

void MoveBytes(uint16_t sourceSegment, uint16_t sourceOffset, uint16_t destinationSegment,
               uint16_t destinationOffset, uint16_t count) {
    Machine& machine = Machine::Current();
    if (SegmentMeetsFrameBuffer(destinationSegment)) [[unlikely]] {
        BlockMoveNearTheScreen(count, MachineCosts::MoveByte, [=, &machine](uint32_t from, uint32_t to) {
            CopyForward(machine.memory(), sourceSegment, uint16_t(sourceOffset + from), destinationSegment,
                        uint16_t(destinationOffset + from), to - from);
        });
    } else {
        machine.Spend(ClockTime(count) * MachineCosts::MoveByte);
        CopyForward(machine.memory(), sourceSegment, sourceOffset, destinationSegment, destinationOffset, count);
    }
    machine.NoteChange();
    machine.NoteBlockMove({sourceOffset, sourceSegment}, {destinationOffset, destinationSegment}, count);
}

void StoreBytes(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value) {
    if (SegmentMeetsFrameBuffer(segment)) [[unlikely]] {
        BlockMoveNearTheScreen(count, MachineCosts::StoreByte, [=](uint32_t from, uint32_t to) {
            Fill(Machine::Current().memory(), segment, uint16_t(offset + from), to - from, value);
        });
        Machine::Current().NoteChange();
        return;
    }
    Machine& machine = Machine::Current();
    machine.Spend(ClockTime(count) * MachineCosts::StoreByte);
    Memory& memory = machine.memory();
    const uint32_t start = LinearAddress(segment, offset);
    if (uint32_t(offset) + count <= 0x10000 && start + count <= 0xF0000) {
        std::memset(memory.Linear(start), value, count);
    } else {
        for (uint32_t i = 0; i < count; ++i) memory.Write8(segment, uint16_t(offset + i), value);
    }
    machine.NoteChange();
}

uint8_t InPort(uint16_t port) {
    Machine& machine = Machine::Current();
    machine.Spend(MachineCosts::PortAccess);
    const uint8_t value = machine.ports().Read(port);
    if (machine.ports().IsPollable(port)) {
        machine.NotePollableRead(PollKey::Port(port), value);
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
