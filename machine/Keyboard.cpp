#include "machine/Keyboard.h"

#include "machine/Machine.h"

namespace {
// The BIOS data area's keyboard fields, as offsets in segment 0040h.
constexpr uint16_t ShiftFlags = 0x0017;
constexpr uint16_t BufferHead = 0x001A;
constexpr uint16_t BufferTail = 0x001C;
constexpr uint16_t BufferStart = 0x001E;
constexpr uint16_t BufferEnd = 0x003E;         // one past the 16 words
constexpr uint16_t BufferStartPointer = 0x0080;
constexpr uint16_t BufferEndPointer = 0x0082;
constexpr uint16_t BiosKeyboardEntry = 0xE82E;  // INT 16h in the ROM
constexpr uint8_t KeyboardVector = 0x16;
// The key test's answer as the poll record sees it: the key waiting, or none (which no key's
// scan code and ASCII can be taken for).
constexpr uint32_t KeyTestAnswer(bool waiting, uint16_t key) { return waiting ? 0x10000u | key : 0u; }

// The slot after 003Ch would be 003Eh, the end, so it wraps to 001Eh.
uint16_t NextSlot(uint16_t slot) { return slot + 2 == BufferEnd ? BufferStart : uint16_t(slot + 2); }
}  // namespace

Keyboard::Keyboard(Machine& machine) : machine_(machine) {
    Memory& memory = machine.memory();
    memory.Write16(BiosDataSegment, BufferHead, BufferStart);
    memory.Write16(BiosDataSegment, BufferTail, BufferStart);
    memory.Write16(BiosDataSegment, BufferStartPointer, BufferStart);
    memory.Write16(BiosDataSegment, BufferEndPointer, BufferEnd);

    const FarPointer entry{BiosKeyboardEntry, RomSegment};
    machine.PlaceInterruptRoutine(entry, [this](Registers& regs) { Service(regs); });
    machine.SetVector(KeyboardVector, entry);
}

bool Keyboard::Store(uint8_t scanCode, uint8_t ascii) {
    Memory& memory = machine_.memory();
    const uint16_t tail = memory.Read16(BiosDataSegment, BufferTail);
    const uint16_t next = NextSlot(tail);
    if (next == memory.Read16(BiosDataSegment, BufferHead)) return false;  // full: 15 keys wait
    memory.Write16(BiosDataSegment, tail, uint16_t(scanCode << 8 | ascii));
    memory.Write16(BiosDataSegment, BufferTail, next);
    return true;
}

void Keyboard::PressAt(ClockTime when, uint8_t scanCode, uint8_t ascii) {
    // The keyboard's IRQ 1: it waits while the program has interrupts disabled.
    machine_.RaiseInterruptAt(when, [this, scanCode, ascii] { Store(scanCode, ascii); });
}

int Keyboard::WaitingKeys() const {
    const Memory& memory = machine_.memory();
    const int head = memory.Read16(BiosDataSegment, BufferHead);
    const int tail = memory.Read16(BiosDataSegment, BufferTail);
    // Adding the ring's 32 bytes keeps the difference from going negative once the tail has
    // wrapped: head 003Ah and tail 0020h give (-26 + 32) % 32 / 2 = 3 keys.
    return ((tail - head + (BufferEnd - BufferStart)) % (BufferEnd - BufferStart)) / 2;
}

void Keyboard::Service(Registers& regs) {
    Memory& memory = machine_.memory();
    switch (regs.ah()) {
    case 0x00:  // wait for a key and remove it
    case 0x10:
        while (WaitingKeys() == 0 && !machine_.StopRequested()) machine_.IdleUntilNextEvent();
        if (WaitingKeys() > 0) {
            const uint16_t head = memory.Read16(BiosDataSegment, BufferHead);
            regs.ax = memory.Read16(BiosDataSegment, head);
            memory.Write16(BiosDataSegment, BufferHead, NextSlot(head));
        }
        break;
    case 0x01:  // is a key waiting? Never removes it.
    case 0x11: {
        const bool waiting = WaitingKeys() > 0;
        if (waiting) regs.ax = memory.Read16(BiosDataSegment, memory.Read16(BiosDataSegment, BufferHead));
        regs.setZero(!waiting);
        machine_.DeclarePollableResult(PollKey::Service(KeyboardVector), KeyTestAnswer(waiting, regs.ax));
        break;
    }
    case 0x02:  // shift flags
        regs.setAl(memory.Read8(BiosDataSegment, ShiftFlags));
        break;
    default:
        break;
    }
}
