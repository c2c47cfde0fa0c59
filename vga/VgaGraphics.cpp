// The VGA unit's talk with the card: mode sets through the BIOS, the DAC through its ports, the
// retrace wait, the three palette fades, and the low-memory stop.
#include "vga/VgaGraphics.h"

#include "machine/RealMode.h"
#include "machine/Registers.h"
#include "runtime/Console.h"
#include "runtime/Halt.h"

uint16_t RowOffset[200];
DacColour LastColour;

namespace {

constexpr uint16_t DacReadIndexPort = 0x3C7;
constexpr uint16_t DacWriteIndexPort = 0x3C8;
constexpr uint16_t DacDataPort = 0x3C9;
constexpr uint16_t InputStatusPort = 0x3DA;
constexpr uint8_t VerticalRetraceBit = 0x08;

void SetVideoMode(uint8_t mode) {
    Registers regs;
    regs.setAh(0x00);
    regs.setAl(mode);
    CallInterrupt(0x10, regs);
}

uint8_t PaletteByte(FarPointer palette, int index) {
    return PeekByte(palette.segment, uint16_t(palette.offset + index));
}

}  // namespace

void ResetVgaGlobals() {
    for (uint16_t& offset : RowOffset) offset = 0;
    LastColour = DacColour{};
}

void SetMode13h() { SetVideoMode(0x13); }

void SetTextMode() { SetVideoMode(0x03); }

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    OutPort(DacWriteIndexPort, index);
    OutPort(DacDataPort, red);
    OutPort(DacDataPort, green);
    OutPort(DacDataPort, blue);
}

void GetDacEntry(uint8_t index) {
    OutPort(DacReadIndexPort, index);
    LastColour.red = InPort(DacDataPort);
    LastColour.green = InPort(DacDataPort);
    LastColour.blue = InPort(DacDataPort);
}

void SetDacPalette(FarPointer palette) {
    // The index goes out again for every entry; the DAC's own advance is not relied on.
    for (int index = 0; index <= 255; ++index) {
        SetDacEntry(uint8_t(index), PaletteByte(palette, 3 * index), PaletteByte(palette, 3 * index + 1),
                    PaletteByte(palette, 3 * index + 2));
    }
}

void WaitRetrace() {
    // Let a retrace in progress end first, so that the return is always at a retrace's start.
    while (InPort(InputStatusPort) & VerticalRetraceBit) {
    }
    while (!(InPort(InputStatusPort) & VerticalRetraceBit)) {
    }
}

// The fades keep no copy of the palette: each entry is read back from the DAC, moved by at most
// one unit per component, and written back, also when nothing changed.
void FadeToBlack() {
    for (int step = 1; step <= FadeSteps; ++step) {
        WaitRetrace();
        for (int index = 0; index <= 255; ++index) {
            GetDacEntry(uint8_t(index));
            if (LastColour.red > 0) --LastColour.red;
            if (LastColour.green > 0) --LastColour.green;
            if (LastColour.blue > 0) --LastColour.blue;
            SetDacEntry(uint8_t(index), LastColour.red, LastColour.green, LastColour.blue);
        }
    }
}

void FadeToWhite() {
    for (int step = 1; step <= FadeSteps; ++step) {
        for (int index = 0; index <= 255; ++index) {
            GetDacEntry(uint8_t(index));
            if (LastColour.red < 63) ++LastColour.red;
            if (LastColour.green < 63) ++LastColour.green;
            if (LastColour.blue < 63) ++LastColour.blue;
            SetDacEntry(uint8_t(index), LastColour.red, LastColour.green, LastColour.blue);
        }
    }
}

void FadeToPalette(FarPointer target) {
    // Only ever lowers a component: callers run it right after FadeToWhite.
    for (int step = 1; step <= FadeSteps; ++step) {
        for (int index = 0; index <= 255; ++index) {
            GetDacEntry(uint8_t(index));
            if (PaletteByte(target, 3 * index) < LastColour.red) --LastColour.red;
            if (PaletteByte(target, 3 * index + 1) < LastColour.green) --LastColour.green;
            if (PaletteByte(target, 3 * index + 2) < LastColour.blue) --LastColour.blue;
            SetDacEntry(uint8_t(index), LastColour.red, LastColour.green, LastColour.blue);
        }
    }
}

void ReportLowMemory() {
    SetTextMode();
    WriteLine("Memoria base insuficiente");
    Halt(1);
}
