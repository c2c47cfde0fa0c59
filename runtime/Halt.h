#pragma once
// Ending the program. Halt ends it on the spot with an exit code, through DOS function 4Ch;
// RunError first writes the runtime error report:
//     Runtime error NNN at LOCATION.
// with the error number as three decimal digits, and exits with that number.
#include <cstdint>

[[noreturn]] void Halt(uint16_t exitCode);
[[noreturn]] void RunError(uint16_t errorNumber, const char* location);
