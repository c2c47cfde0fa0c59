#include "machine/RealMode.h"

#include <cstring>

#include "machine/Machine.h"
#include "machine/MachineCosts.h"
#include "machine/VgaCard.h"

namespace {
// What a pollable read looked at, for the machine's poll record.
constexpr uint32_t ByteReadKey = 0x000000;
constexpr uint32_t WordReadKey = 0x100000;
constexpr uint32_t FarPointerReadKey = 0x200000;
constexpr uint32_t PortReadKey = 0x300000;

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

// Whether a block move into `segment` may store into the displayed frame buffer.
bool SegmentMeetsFrameBuffer(uint16_t segment) {
    const uint32_t base = LinearAddress(segment, 0);
    const uint32_t frameBuffer = LinearAddress(VideoSegment, 0);
    return base < frameBuffer + DisplayRows * DisplayRowBytes && base + 0x10000 > frameBuffer;
}

// Whether a block move into `segment` that takes `cost` from now meets the display's scan: then
// the rows that begin during it must see its stores by their time (VgaCard::ScanDuringBlockWrite);
// otherwise its stores take effect once its time is spent.
bool MeetsScan(Machine& machine, uint16_t segment, ClockTime cost) {
    return SegmentMeetsFrameBuffer(segment) && machine.vga().RowBeginsBy(machine.Now() + cost);
}

// REP STOSB's stores: one memset where the range neither wraps nor reaches the ROM.
void Fill(Memory& memory, uint16_t segment, uint16_t offset, uint32_t count, uint8_t value) {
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
    machine.NotePollableRead(FarPointerReadKey | LinearAddress(segment, offset),
                             uint32_t(value.offset) | (uint32_t(value.segment) << 16));
    return value;
}

void MoveDoubleWords(uint16_t sourceSegment, uint16_t sourceOffset, uint16_t destinationSegment,
                     uint16_t destinationOffset, uint16_t count) {
    Machine& machine = Machine::Current();
    Memory& memory = machine.memory();
    const ClockTime cost = ClockTime(count) * MachineCosts::MoveDoubleWord;
    if (MeetsScan(machine, destinationSegment, cost)) {
        machine.vga().ScanDuringBlockWrite(machine.Now(), count, MachineCosts::MoveDoubleWord, [&](uint32_t from, uint32_t to) {
            CopyForward(memory, sourceSegment, uint16_t(sourceOffset + from * 4), destinationSegment,
                        uint16_t(destinationOffset + from * 4), (to - from) * 4);
        });
        machine.Spend(cost);
    } else {
        machine.Spend(cost);
        CopyForward(memory, sourceSegment, sourceOffset, destinationSegment, destinationOffset, uint32_t(count) * 4);
    }
    machine.NoteChange();
    machine.NoteBlockMove({sourceOffset, sourceSegment}, {destinationOffset, destinationSegment}, uint32_t(count) * 4);
}

void MoveBytes(uint16_t sourceSegment, uint16_t sourceOffset, uint16_t destinationSegment,
               uint16_t destinationOffset, uint16_t count) {
    Machine& machine = Machine::Current();
    Memory& memory = machine.memory();
    const ClockTime cost = ClockTime(count) * MachineCosts::MoveByte;
    if (MeetsScan(machine, destinationSegment, cost)) {
        machine.vga().ScanDuringBlockWrite(machine.Now(), count, MachineCosts::MoveByte, [&](uint32_t from, uint32_t to) {
            CopyForward(memory, sourceSegment, uint16_t(sourceOffset + from), destinationSegment,
                        uint16_t(destinationOffset + from), to - from);
        });
        machine.Spend(cost);
    } else {
        machine.Spend(cost);
        CopyForward(memory, sourceSegment, sourceOffset, destinationSegment, destinationOffset, count);
    }
    machine.NoteChange();
    machine.NoteBlockMove({sourceOffset, sourceSegment}, {destinationOffset, destinationSegment}, count);
}

void StoreBytes(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value) {
    Machine& machine = Machine::Current();
    Memory& memory = machine.memory();
    const ClockTime cost = ClockTime(count) * MachineCosts::StoreByte;
    if (MeetsScan(machine, segment, cost)) {
        machine.vga().ScanDuringBlockWrite(machine.Now(), count, MachineCosts::StoreByte, [&](uint32_t from, uint32_t to) {
            Fill(memory, segment, uint16_t(offset + from), to - from, value);
        });
        machine.Spend(cost);
    } else {
        machine.Spend(cost);
        Fill(memory, segment, offset, count, value);
    }
    machine.NoteChange();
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
