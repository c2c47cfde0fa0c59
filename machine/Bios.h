#pragma once
// The BIOS: the ROM image (the 8 x 8 font at F000:FA6E, the reset vector, the date and the model
// byte), the BIOS data area's video fields, and the video and equipment services: INT 10h
// (AH=00h set mode, AH=0Fh get mode), INT 11h (equipment) and INT 12h (memory size: 640 KiB).
// INT 16h belongs to the keyboard (Keyboard.h).
#include <cstdint>

#include "machine/Registers.h"

class Machine;

// Where the BIOS's own routines sit in its ROM.
constexpr uint16_t BiosVideoEntry = 0xF065;      // INT 10h
constexpr uint16_t BiosEquipmentEntry = 0xF84D;  // INT 11h
constexpr uint16_t BiosMemorySizeEntry = 0xF841; // INT 12h

class Bios {
public:
    explicit Bios(Machine& machine);  // writes the ROM and the data area, installs its vectors

private:
    void VideoService(Registers& regs);
    Machine& machine_;
};
