#pragma once
// The program's heap in conventional memory, from segment Dos::HeapSegment up, of the size the
// host sets (MachineConfig::heapBytes). Blocks are handed out in whole paragraphs and always
// begin at offset 0 of their own segment. Freed blocks merge with free neighbours.
#include <cstdint>

#include "machine/FarPointer.h"

void InitHeap(uint32_t heapBytes);    // by the runtime's start-up; the whole heap is free
int32_t MemAvail();                   // total of all free areas in bytes (not the largest one)
int32_t MaxAvail();                   // the largest free area in bytes
// Takes a block of `size` bytes. A request that does not fit ends the program with runtime
// error 203 (heap overflow), as the language does; the show checks MemAvail first.
FarPointer GetMem(uint16_t size);
void FreeMem(FarPointer block, uint16_t size);
