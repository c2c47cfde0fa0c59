#pragma once
// Where the runtime keeps what it hands to DOS: 512 bytes of the program's own segment.
#include <cstdint>

#include "machine/ProgramSegment.h"

inline const uint16_t& RuntimeDataSegment = ProgramDataSegment;
constexpr uint16_t RuntimeNameBuffer = 0x0E00;   // 256 bytes: ASCIIZ file name
constexpr uint16_t RuntimeTextBuffer = 0x0F00;   // 256 bytes: console text
