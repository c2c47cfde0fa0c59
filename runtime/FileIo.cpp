/*
 * Each operation hands its request to DOS in registers and records a failure in the shared
 * InOutRes, which makes later operations return at once until IoCheck clears it. A DosFile carries
 * the handle from open to close, and its open flag guards reads and closes.
 */
#include "runtime/FileIo.h"

#include "machine/RealMode.h"
#include "runtime/Halt.h"
#include "runtime/RuntimeData.h"

uint16_t InOutRes = 0;

namespace {
constexpr uint16_t ErrorFileNotOpen = 103;
constexpr uint16_t ErrorShortRead = 100;
}  // namespace

// As the language does, an operation after a failed one that nobody checked does nothing, so
// that the first error is the one reported.
void OpenFileForReading(DosFile& file, const ShortString& name) {
    if (InOutRes != 0) return;
    // DOS wants a zero-terminated name; 255 characters plus the zero exactly fill the 256-byte
    // buffer.
    for (uint8_t i = 0; i < name.length; ++i) PokeByte(RuntimeDataSegment, uint16_t(RuntimeNameBuffer + i), uint8_t(name.chars[i]));
    PokeByte(RuntimeDataSegment, uint16_t(RuntimeNameBuffer + name.length), 0);
    Registers regs;
    regs.ax = 0x3D00;  // open, read only
    regs.ds = RuntimeDataSegment;
    regs.dx = RuntimeNameBuffer;
    CallInterrupt(0x21, regs);
    if (regs.carry()) {
        InOutRes = regs.ax;
        file.open = false;
        return;
    }
    file.handle = regs.ax;
    file.open = true;
}

void BlockRead(DosFile& file, FarPointer buffer, uint16_t count) {
    if (InOutRes != 0) return;
    if (!file.open) {
        InOutRes = ErrorFileNotOpen;
        return;
    }
    Registers regs;
    regs.ax = 0x3F00;
    regs.bx = file.handle;
    regs.cx = count;
    regs.ds = buffer.segment;
    regs.dx = buffer.offset;
    CallInterrupt(0x21, regs);
    if (regs.carry()) {
        InOutRes = regs.ax;
    } else if (regs.ax < count) {
        // DOS reports a short read without carry: 700 bytes delivered out of 768 asked for ends
        // here.
        InOutRes = ErrorShortRead;
    }
}

void CloseFile(DosFile& file) {
    if (InOutRes != 0) return;
    if (!file.open) {
        InOutRes = ErrorFileNotOpen;
        return;
    }
    Registers regs;
    regs.ax = 0x3E00;
    regs.bx = file.handle;
    CallInterrupt(0x21, regs);
    // A failed close leaves the file marked open.
    if (regs.carry()) {
        InOutRes = regs.ax;
        return;
    }
    file.open = false;
}

void IoCheck(const char* location) {
    if (InOutRes == 0) return;
    // Copied first, since the reset below would lose the code and RunError does not return.
    const uint16_t error = InOutRes;
    InOutRes = 0;
    RunError(error, location);
}
