// Halt on DOS: function 4Ch ends the program with its exit code; nothing comes back.
#include "runtime/Halt.h"

#include "machine/RealMode.h"

void Halt(uint16_t exitCode) {
    Registers regs;
    regs.ax = uint16_t(0x4C00 | (exitCode & 0xFF));
    CallInterrupt(0x21, regs);
    for (;;) {
    }
}
