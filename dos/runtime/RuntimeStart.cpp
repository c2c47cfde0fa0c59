// The start-up on DOS: the heap is all the memory DOS gave the program above its own segment.
#include "dos/machine/ProgramMemory.h"
#include "runtime/Runtime.h"

void InitRuntime() {
    const uint16_t start = TheProgramMemory.heapSegment;
    const uint16_t end = TheProgramMemory.heapEndSegment;
    InitRuntime(end > start ? uint32_t(end - start) << 4 : 0);
}
