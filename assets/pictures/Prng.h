#pragma once
// The generators' own random numbers: a fixed seed gives the same pictures on every build.
#include <cstdint>

class Prng {
public:
    explicit Prng(uint64_t seed) : State(seed) {}

    // splitmix64: tiny, fast and well mixed.
    uint64_t Next() {
        uint64_t z = (State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double Between(double low, double high) { return low + (high - low) * Unit(); }
    int Below(int n) { return int(Next() % uint64_t(n)); }

private:
    uint64_t State;
};
