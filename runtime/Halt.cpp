#include "runtime/Halt.h"

#include <cstdio>
#include <cstring>

#include "machine/Machine.h"
#include "machine/RealMode.h"
#include "runtime/RuntimeData.h"

namespace {
// Writes the report straight through DOS: an I/O check here could only report itself again.
void WriteReport(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) PokeByte(RuntimeDataSegment, uint16_t(RuntimeTextBuffer + i), uint8_t(text[i]));
    Registers regs;
    regs.ax = 0x4000;
    regs.bx = 1;
    regs.cx = uint16_t(length);
    regs.ds = RuntimeDataSegment;
    regs.dx = RuntimeTextBuffer;
    CallInterrupt(0x21, regs);
}
}  // namespace

void Halt(uint16_t exitCode) {
    Registers regs;
    regs.ax = uint16_t(0x4C00 | (exitCode & 0xFF));
    CallInterrupt(0x21, regs);
    throw ProgramExit{exitCode & 0xFF};  // DOS does not return from 4Ch; this keeps [[noreturn]] true
}

void RunError(uint16_t errorNumber, const char* location) {
    char report[256];
    const int length = std::snprintf(report, sizeof report, "Runtime error %03u at %s.\r\n", unsigned(errorNumber), location);
    WriteReport(report, size_t(length < 0 ? 0 : (length < int(sizeof report) ? length : int(sizeof report) - 1)));
    Halt(errorNumber);
}
