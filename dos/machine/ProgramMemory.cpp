#include "dos/machine/ProgramMemory.h"

#include "machine/ProgramSegment.h"
#include "machine/RealMode.h"

ProgramMemory TheProgramMemory;
uint16_t ProgramDataSegment;

namespace {
// The program's buffers and the runtime's, 4 KiB on a paragraph of their own so that their
// offsets start at 0 as the model's do.
alignas(16) uint8_t programData[0x1000];

uint16_t CurrentDataSegment() {
    uint16_t segment;
    asm volatile("movw %%ds, %0" : "=r"(segment));
    return segment;
}
}  // namespace

void FindProgramMemory() {
    const uint16_t psp = CurrentDataSegment();
    TheProgramMemory.pspSegment = psp;
    TheProgramMemory.heapSegment = uint16_t(psp + 0x1000);
    // The word at PSP:0002 is the segment just past the memory DOS gave the program.
    TheProgramMemory.heapEndSegment = PeekWord(psp, 2);
    ProgramDataSegment = uint16_t(psp + uint16_t(reinterpret_cast<uintptr_t>(programData) >> 4));
}
