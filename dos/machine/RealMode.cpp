// The real-mode operations as the instructions themselves, for the program running on DOS.
// The compiled code keeps DS = ES = SS = the program's segment, so a far access goes through FS
// and the string moves load DS and ES only for the one instruction.
#include "machine/RealMode.h"

extern "C" {
// In Interrupts.asm: INT n and CALL FAR with every register loaded and saved.
void DosInterrupt(uint32_t vector, Registers* regs);
void DosFarCall(uint32_t offset, uint32_t segment, uint32_t argument);
// In BlockStores.asm: FillRows's loop.
void DosFillRows(uint32_t segment, uint32_t rowOffsets, uint32_t rows, uint32_t column, uint32_t count,
                 uint32_t value, uint32_t limit);
}

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0" : "=q"(value) : "r"(segment), "r"(uint32_t(offset)) : "memory");
    return value;
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0" : "=r"(value) : "r"(segment), "r"(uint32_t(offset)) : "memory");
    return value;
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%k1)" : : "r"(segment), "r"(uint32_t(offset)), "q"(value) : "memory");
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%k1)" : : "r"(segment), "r"(uint32_t(offset)), "r"(value) : "memory");
}

FarPointer PeekFarPointer(uint16_t segment, uint16_t offset) {
    return FarPointer{PeekWord(segment, offset), PeekWord(segment, uint16_t(offset + 2))};
}

// The string moves address through SI, DI and CX, so their offsets wrap inside the segment as
// the instructions' own do.
void MoveDoubleWords(uint16_t sourceSegment, uint16_t sourceOffset, uint16_t destinationSegment,
                     uint16_t destinationOffset, uint16_t count) {
    asm volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%ds\n\tmovw %w4, %%es\n\tcld\n\trep movsl\n\tpopw %%es\n\tpopw %%ds"
                 : "+S"(sourceOffset), "+D"(destinationOffset), "+c"(count)
                 : "r"(sourceSegment), "r"(destinationSegment)
                 : "memory");
}

void MoveBytes(uint16_t sourceSegment, uint16_t sourceOffset, uint16_t destinationSegment,
               uint16_t destinationOffset, uint16_t count) {
    asm volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%ds\n\tmovw %w4, %%es\n\tcld\n\trep movsb\n\tpopw %%es\n\tpopw %%ds"
                 : "+S"(sourceOffset), "+D"(destinationOffset), "+c"(count)
                 : "r"(sourceSegment), "r"(destinationSegment)
                 : "memory");
}

void StoreBytes(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value) {
    asm volatile("pushw %%es\n\tmovw %w2, %%es\n\tcld\n\trep stosb\n\tpopw %%es"
                 : "+D"(offset), "+c"(count)
                 : "r"(segment), "a"(value)
                 : "memory");
}

void FillRows(uint16_t segment, const uint16_t* rowOffsets, uint16_t rows, uint16_t column, uint16_t count,
              uint8_t value, uint16_t limit) {
    // The table lies in the program's segment, DS: its near address is the offset.
    DosFillRows(segment, uint32_t(reinterpret_cast<uintptr_t>(rowOffsets)), rows, column, count, value, limit);
}

uint8_t InPort(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "d"(port) : "memory");
    return value;
}

void OutPort(uint16_t port, uint8_t value) { asm volatile("outb %0, %w1" : : "a"(value), "d"(port) : "memory"); }

void DisableInterrupts() { asm volatile("cli" : : : "memory"); }

void EnableInterrupts() { asm volatile("sti" : : : "memory"); }

void CallInterrupt(uint8_t vector, Registers& regs) { DosInterrupt(vector, &regs); }

void CallFar(FarPointer entry, uint16_t argument) { DosFarCall(entry.offset, entry.segment, argument); }
