// The runtime error report, the same on every platform; Halt, which ends the program after it,
// is the platform's.
#include "runtime/Console.h"
#include "runtime/Halt.h"

namespace {
// Appends `text` to `report` at `length`, cut at the buffer's end.
void Append(char* report, uint16_t& length, uint16_t capacity, const char* text) {
    while (*text != '\0' && length < capacity) report[length++] = *text++;
}
}  // namespace

void RunError(uint16_t errorNumber, const char* location) {
    // The number in decimal, at least three digits.
    char digits[6] = {};
    char reversed[5];
    int count = 0;
    uint16_t rest = errorNumber;
    do {
        reversed[count++] = char('0' + rest % 10);
        rest = uint16_t(rest / 10);
    } while (rest != 0);
    while (count < 3) reversed[count++] = '0';
    for (int i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];

    constexpr uint16_t Capacity = 255;
    char report[Capacity];
    uint16_t length = 0;
    Append(report, length, Capacity, "Runtime error ");
    Append(report, length, Capacity, digits);
    Append(report, length, Capacity, " at ");
    Append(report, length, Capacity, location);
    Append(report, length, Capacity, ".\r\n");
    WriteConsoleBytes(report, length);  // straight through DOS, unchecked
    Halt(errorNumber);
}
