// The program on DOS: find what DOS gave it, run the show, and end with exit code 0 as the
// model's runner reports a show that ran to its end.
#include "dos/machine/ProgramMemory.h"
#include "runtime/Halt.h"
#include "show/MainBlock.h"

// From the linker script: the constructors of the program's globals.
using Constructor = void (*)();
extern "C" Constructor __init_array_start[], __init_array_end[];

extern "C" [[noreturn]] void DosMain() {
    for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
    FindProgramMemory();
    ShowProgram();
    Halt(0);
}
