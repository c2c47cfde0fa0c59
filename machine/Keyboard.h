#pragma once
// The BIOS keyboard buffer in the BIOS data area (head 0040:001A, tail 0040:001C, 16 words at
// 0040:001E) and INT 16h: AH=00h waits for and removes a key, AH=01h reports a waiting key in
// AX with ZF clear (ZF set when none) and never removes it.
#include <cstdint>

#include "machine/Clock.h"
#include "machine/Registers.h"

class Machine;

class Keyboard {
public:
    explicit Keyboard(Machine& machine);  // installs INT 16h

    // A key press from the host: scan code and ASCII, stored now. Returns false when the
    // buffer is full (the BIOS beeps and drops it).
    bool Press(uint8_t scanCode, uint8_t ascii);
    // The same key press at a later machine time (an event).
    void PressAt(ClockTime when, uint8_t scanCode, uint8_t ascii);
    int WaitingKeys() const;

private:
    void Service(Registers& regs);  // INT 16h
    Machine& machine_;
};
