#pragma once
// Where the runtime keeps what it hands to DOS: 512 bytes of the program's own segment.
#include <cstdint>

#include "machine/Dos.h"

constexpr uint16_t RuntimeDataSegment = Dos::ProgramSegment;
constexpr uint16_t RuntimeNameBuffer = Dos::RuntimeDataOffset;           // 256 bytes: ASCIIZ file name
constexpr uint16_t RuntimeTextBuffer = Dos::RuntimeDataOffset + 0x100;   // 256 bytes: console text
