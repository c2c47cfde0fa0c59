#include "runtime/Heap.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "machine/Dos.h"
#include "runtime/Halt.h"

namespace {
constexpr uint16_t ErrorHeapOverflow = 203;
constexpr uint16_t ErrorInvalidPointer = 204;
constexpr uint32_t HeapStart = uint32_t(Dos::HeapSegment) << 4;
constexpr uint32_t HeapLimit = uint32_t(Dos::HeapEndSegment) << 4;

// A free area starts on a paragraph; its size is a whole number of paragraphs, except for the
// area that reaches the end of a heap whose size is not.
struct FreeArea {
    uint32_t start;  // linear address
    uint32_t bytes;
};

std::vector<FreeArea> freeAreas;  // in address order, never two adjacent
uint32_t heapEnd = HeapStart;

uint32_t WholeParagraphs(uint32_t bytes) { return (bytes + 15) & ~15u; }
}  // namespace

void InitHeap(uint32_t heapBytes) {
    if (heapBytes > HeapLimit - HeapStart) throw std::out_of_range("the heap must end below the frame buffer (at most 524288 bytes)");
    heapEnd = HeapStart + heapBytes;
    freeAreas.clear();
    if (heapBytes > 0) freeAreas.push_back({HeapStart, heapBytes});
}

int32_t MemAvail() {
    uint32_t total = 0;
    for (const FreeArea& area : freeAreas) total += area.bytes;
    return int32_t(total);
}

int32_t MaxAvail() {
    uint32_t largest = 0;
    for (const FreeArea& area : freeAreas) largest = std::max(largest, area.bytes);
    return int32_t(largest);
}

FarPointer GetMem(uint16_t size) {
    if (size == 0) return FarPointer{};
    const uint32_t wanted = WholeParagraphs(size);
    for (auto it = freeAreas.begin(); it != freeAreas.end(); ++it) {
        // The area at the heap's end also takes a block whose last paragraph it holds in part:
        // the heap has exactly the bytes the block needs.
        const bool atEnd = it->start + it->bytes == heapEnd;
        if (it->bytes < wanted && !(atEnd && it->bytes >= size)) continue;
        const uint32_t taken = std::min(wanted, it->bytes);
        const FarPointer block{0, uint16_t(it->start >> 4)};
        it->start += taken;
        it->bytes -= taken;
        if (it->bytes == 0) freeAreas.erase(it);
        return block;
    }
    RunError(ErrorHeapOverflow, "GetMem");
}

void FreeMem(FarPointer block, uint16_t size) {
    if (size == 0) return;
    const uint32_t start = LinearAddress(block.segment, block.offset);
    if (block.offset != 0 || start < HeapStart || start >= heapEnd) RunError(ErrorInvalidPointer, "FreeMem");
    const uint32_t bytes = std::min(WholeParagraphs(size), heapEnd - start);
    auto next = std::lower_bound(freeAreas.begin(), freeAreas.end(), start,
                                 [](const FreeArea& area, uint32_t address) { return area.start < address; });
    // A block that overlaps free memory was never taken, or was freed already.
    if (next != freeAreas.end() && start + bytes > next->start) RunError(ErrorInvalidPointer, "FreeMem");
    if (next != freeAreas.begin() && std::prev(next)->start + std::prev(next)->bytes > start) RunError(ErrorInvalidPointer, "FreeMem");

    auto area = freeAreas.insert(next, FreeArea{start, bytes});
    auto after = std::next(area);
    if (after != freeAreas.end() && area->start + area->bytes == after->start) {
        area->bytes += after->bytes;
        freeAreas.erase(after);
    }
    if (area != freeAreas.begin()) {
        auto before = std::prev(area);
        if (before->start + before->bytes == area->start) {
            before->bytes += area->bytes;
            freeAreas.erase(area);
        }
    }
}
