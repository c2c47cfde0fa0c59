#pragma once
// The language's pseudo-random generator: a 32-bit linear congruential sequence.
#include <cstdint>

extern uint32_t RandomSeed;  // 0 at program start; nothing seeds it again

// RandomSeed := RandomSeed * 08088405h + 1 (mod 2^32); returns (RandomSeed * n) shr 32.
uint16_t RandomBelow(uint16_t n);
