/*
 * Cosine and integer rounding on long double values.
 */
#include "runtime/RealArithmetic.h"

#include <cmath>

long double Cosine(long double x) { return std::cos(x); }

// Follows the current rounding mode; by default 2.5 gives 2.
int32_t RoundToEven(long double x) { return int32_t(std::nearbyint(x)); }
