// The model's Halt: DOS function 4Ch, then an unwind to the machine's program runner.
#include "runtime/Halt.h"

#include "machine/Machine.h"
#include "machine/RealMode.h"

void Halt(uint16_t exitCode) {
    Registers regs;
    regs.ax = uint16_t(0x4C00 | (exitCode & 0xFF));
    CallInterrupt(0x21, regs);
    throw ProgramExit{exitCode & 0xFF};  // DOS does not return from 4Ch; this keeps [[noreturn]] true
}
