// The heap on DOS: the paragraphs DOS gave the program above its 64 KiB segment. Blocks are
// handed out in whole paragraphs at offset 0 of their own segment, freed blocks merge with free
// neighbours, as on the model; the free areas are kept in a fixed table, the show holding at
// most a handful of blocks at once.
#include "runtime/Heap.h"

#include "dos/machine/ProgramMemory.h"
#include "runtime/Halt.h"

namespace {
constexpr uint16_t ErrorHeapOverflow = 203;
constexpr uint16_t ErrorInvalidPointer = 204;
constexpr int MaxFreeAreas = 64;

// In paragraphs: the heap's start and end are on paragraphs, and so is every block.
struct FreeArea {
    uint16_t start;       // segment
    uint32_t paragraphs;  // 32 bits: 64 KiB paragraphs would not fit 16
};

FreeArea freeAreas[MaxFreeAreas];  // in address order, never two adjacent
int freeAreaCount = 0;
uint16_t heapStart = 0;
uint16_t heapEnd = 0;

uint32_t Paragraphs(uint16_t bytes) { return (uint32_t(bytes) + 15) >> 4; }

void RemoveArea(int index) {
    for (int i = index; i + 1 < freeAreaCount; ++i) freeAreas[i] = freeAreas[i + 1];
    --freeAreaCount;
}
}  // namespace

void InitHeap(uint32_t heapBytes) {
    heapStart = TheProgramMemory.heapSegment;
    heapEnd = uint16_t(heapStart + (heapBytes >> 4));
    freeAreaCount = 0;
    if (heapEnd > heapStart) freeAreas[freeAreaCount++] = FreeArea{heapStart, uint32_t(heapEnd - heapStart)};
}

int32_t MemAvail() {
    uint32_t total = 0;
    for (int i = 0; i < freeAreaCount; ++i) total += freeAreas[i].paragraphs;
    return int32_t(total << 4);
}

int32_t MaxAvail() {
    uint32_t largest = 0;
    for (int i = 0; i < freeAreaCount; ++i) {
        if (freeAreas[i].paragraphs > largest) largest = freeAreas[i].paragraphs;
    }
    return int32_t(largest << 4);
}

FarPointer GetMem(uint16_t size) {
    if (size == 0) return FarPointer{};
    const uint32_t wanted = Paragraphs(size);
    for (int i = 0; i < freeAreaCount; ++i) {
        FreeArea& area = freeAreas[i];
        if (area.paragraphs < wanted) continue;
        const FarPointer block{0, area.start};
        area.start = uint16_t(area.start + wanted);
        area.paragraphs -= wanted;
        if (area.paragraphs == 0) RemoveArea(i);
        return block;
    }
    RunError(ErrorHeapOverflow, "GetMem");
}

void FreeMem(FarPointer block, uint16_t size) {
    if (size == 0) return;
    const uint16_t start = block.segment;
    if (block.offset != 0 || start < heapStart || start >= heapEnd) RunError(ErrorInvalidPointer, "FreeMem");
    uint32_t paragraphs = Paragraphs(size);
    if (paragraphs > uint32_t(heapEnd - start)) paragraphs = heapEnd - start;
    const uint32_t end = uint32_t(start) + paragraphs;

    int next = 0;
    while (next < freeAreaCount && freeAreas[next].start < start) ++next;
    // A block that overlaps free memory was never taken, or was freed already.
    if (next < freeAreaCount && end > freeAreas[next].start) RunError(ErrorInvalidPointer, "FreeMem");
    if (next > 0 && uint32_t(freeAreas[next - 1].start) + freeAreas[next - 1].paragraphs > start) {
        RunError(ErrorInvalidPointer, "FreeMem");
    }
    if (freeAreaCount == MaxFreeAreas) RunError(ErrorInvalidPointer, "FreeMem");

    for (int i = freeAreaCount; i > next; --i) freeAreas[i] = freeAreas[i - 1];
    freeAreas[next] = FreeArea{start, paragraphs};
    ++freeAreaCount;
    if (next + 1 < freeAreaCount && end == freeAreas[next + 1].start) {
        freeAreas[next].paragraphs += freeAreas[next + 1].paragraphs;
        RemoveArea(next + 1);
    }
    if (next > 0 && uint32_t(freeAreas[next - 1].start) + freeAreas[next - 1].paragraphs == start) {
        freeAreas[next - 1].paragraphs += freeAreas[next].paragraphs;
        RemoveArea(next);
    }
}
