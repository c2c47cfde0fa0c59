/*
 * Clears the random seed and I/O result, then rebuilds the heap's free list, forgetting earlier
 * blocks.
 */
#include "runtime/Runtime.h"

void InitRuntime(uint32_t heapBytes) {
    RandomSeed = 0;
    InOutRes = 0;
    InitHeap(heapBytes);
}
