#pragma once
// What DOS gave the program, found by the start-up before anything else runs: the program's
// segment (the PSP; code, data and stack fill its 64 KiB), the segment of the buffers it keeps
// in memory, and the paragraphs above the 64 KiB up to the top of its memory block, which are
// the heap's.
#include <cstdint>

struct ProgramMemory {
    uint16_t pspSegment;
    uint16_t heapSegment;     // the first paragraph after the program's 64 KiB
    uint16_t heapEndSegment;  // the first paragraph not the program's (PSP offset 2)
};

extern ProgramMemory TheProgramMemory;

void FindProgramMemory();
