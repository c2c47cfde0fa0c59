#pragma once
// Console lines through DOS (function 40h on handle 1); the I/O check follows each line.
#include <cstdint>

#include "machine/Registers.h"
#include "runtime/ShortString.h"

void WriteLine(const ShortString& text);

// DOS 40h on handle 1 with `length` bytes of `text`, through the runtime's text buffer; the
// registers as DOS left them. Nothing is checked: the runtime error report writes with it too,
// where an I/O check could only report itself again.
Registers WriteConsoleBytes(const char* text, uint16_t length);
