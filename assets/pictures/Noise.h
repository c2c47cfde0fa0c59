#pragma once
// Smooth value noise and its fractal sums, from a hash of the lattice point, so no table has to
// be seeded and every call with the same arguments gives the same value.
#include <cstdint>

// Noise in 0..1 on a unit lattice. A period above 0 makes it tile along x (for wrapped textures).
double ValueNoise(double x, double y, uint32_t seed, int periodX = 0);
// Sum of octaves, each of double frequency and `gain` times the amplitude, scaled back to 0..1.
double FractalNoise(double x, double y, int octaves, uint32_t seed, double gain = 0.5, int periodX = 0);
// A 0..1 hash of a lattice point.
double LatticeHash(int x, int y, uint32_t seed);
