#pragma once
// Console lines through DOS (function 40h on handle 1); the I/O check follows each line.
#include "runtime/ShortString.h"

void WriteLine(const ShortString& text);
