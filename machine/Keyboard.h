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

    // A key pressed (scan code and ASCII), the one way keys come in: the keyboard's IRQ 1 at
    // machine time `when` (now, or later), which waits while the program has interrupts
    // disabled and then stores the key.
    void PressAt(ClockTime when, uint8_t scanCode, uint8_t ascii);
    // What the interrupt does with the key: into the buffer, now. False when the buffer is full
    // (the BIOS beeps and drops it). Tests of the buffer call it as the interrupt would.
    bool Store(uint8_t scanCode, uint8_t ascii);
    int WaitingKeys() const;

private:
    void Service(Registers& regs);  // INT 16h
    Machine& machine_;
};
