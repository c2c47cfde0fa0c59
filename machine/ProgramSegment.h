#pragma once
// The segment of the running program's own buffers: offsets 0000h-0DFFh hold the buffers the
// program keeps in memory, 0E00h-0FFFh the runtime's. Where it lies is the platform's: fixed in
// the model's memory map (Dos.h), found by the start-up on DOS.
#include <cstdint>

extern uint16_t ProgramDataSegment;
