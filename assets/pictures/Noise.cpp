/*
 * Repeatable noise without stored state: hashed lattice values are blended into smooth noise, and
 * octaves of that are summed.
 */
#include "Noise.h"

#include <cmath>

double LatticeHash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // The top 24 bits divided by 2^24 give a value from 0 up to, but not including, 1.
    return double(h >> 8) * (1.0 / 16777216.0);
}

double ValueNoise(double x, double y, uint32_t seed, int periodX) {
    double fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    double tx = x - fx, ty = y - fy;
    // Quintic fade: no visible creases along the lattice lines.
    double sx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    double sy = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    int x0 = ix, x1 = ix + 1;
    if (periodX > 0) {
        // The remainder of a negative number is negative in C++, so the period is added: with
        // period 4, -1 becomes 3.
        x0 = ((x0 % periodX) + periodX) % periodX;
        x1 = ((x1 % periodX) + periodX) % periodX;
    }
    double a = LatticeHash(x0, iy, seed), b = LatticeHash(x1, iy, seed);
    double c = LatticeHash(x0, iy + 1, seed), d = LatticeHash(x1, iy + 1, seed);
    double top = a + (b - a) * sx, bottom = c + (d - c) * sx;
    return top + (bottom - top) * sy;
}

double FractalNoise(double x, double y, int octaves, uint32_t seed, double gain, int periodX) {
    double sum = 0, amplitude = 1, total = 0;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += ValueNoise(x, y, seed + uint32_t(octave) * 101u, periodX) * amplitude;
        total += amplitude;
        amplitude *= gain;
        x *= 2;
        y *= 2;
        // The period doubles along with x, so every octave still repeats over the same original
        // width; 0 stays 0, meaning no wrapping.
        periodX *= 2;
    }
    // Dividing by the summed amplitudes keeps the result in ValueNoise's range; octaves must be at
    // least 1.
    return sum / total;
}
