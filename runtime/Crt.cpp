/*
 * The BIOS sets the zero flag when no key waits, hence the negation.
 */
#include "runtime/Crt.h"

#include "machine/RealMode.h"

bool KeyWaiting() {
    Registers regs;
    regs.ax = 0x0100;
    CallInterrupt(0x16, regs);
    return !regs.zero();
}
