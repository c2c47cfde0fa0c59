// The real arithmetic on the x87, whose registers hold extended precision; FNINIT at the
// start-up leaves it rounding to nearest, ties to even.
#include "runtime/RealArithmetic.h"

long double Cosine(long double x) {
    long double result;
    asm("fcos" : "=t"(result) : "0"(x));
    return result;
}

int32_t RoundToEven(long double x) {
    int32_t result;
    asm("fistpl %0" : "=m"(result) : "t"(x) : "st");
    return result;
}
