/*
 * Steps the shared seed, then keeps the high half of seed times n; seed 0 becomes 1 and yields 0.
 */
#include "runtime/Random.h"

uint32_t RandomSeed = 0;

uint16_t RandomBelow(uint16_t n) {
    RandomSeed = RandomSeed * 0x08088405u + 1u;
    return uint16_t((uint64_t(RandomSeed) * n) >> 32);
}
