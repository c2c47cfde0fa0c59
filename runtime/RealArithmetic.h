#pragma once
// The language's real arithmetic in extended precision (64-bit significand): the cosine, and
// rounding to the nearest integer with ties to even (the processor's default rounding mode).
#include <cstdint>

long double Cosine(long double x);
int32_t RoundToEven(long double x);
