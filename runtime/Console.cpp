/*
 * Text is first copied into the program's own data segment, because DOS takes its address as
 * segment and offset. WriteLine sends the text and the line end as two writes and checks once
 * after both.
 */
#include "runtime/Console.h"

#include "machine/RealMode.h"
#include "runtime/FileIo.h"
#include "runtime/RuntimeData.h"

Registers WriteConsoleBytes(const char* text, uint16_t length) {
    // The buffer holds 256 bytes and nothing here cuts the text, so callers must keep length
    // within that.
    for (uint16_t i = 0; i < length; ++i) PokeByte(RuntimeDataSegment, uint16_t(RuntimeTextBuffer + i), uint8_t(text[i]));
    Registers regs;
    regs.ax = 0x4000;
    regs.bx = 1;
    regs.cx = length;
    regs.ds = RuntimeDataSegment;
    regs.dx = RuntimeTextBuffer;
    CallInterrupt(0x21, regs);
    return regs;
}

namespace {
// A console write with the language's I/O result.
void WriteToConsole(const char* text, uint8_t length) {
    // When the text write failed, the line end is skipped and the first error stays for IoCheck.
    if (InOutRes != 0) return;
    const Registers regs = WriteConsoleBytes(text, length);
    if (regs.carry()) {
        InOutRes = regs.ax;
    } else if (regs.ax < length) {
        InOutRes = 101;  // disk write error: the device took fewer bytes
    }
}
}  // namespace

void WriteLine(const ShortString& text) {
    WriteToConsole(text.chars, text.length);
    WriteToConsole("\r\n", 2);
    IoCheck("WriteLine");
}
