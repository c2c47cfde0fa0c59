#pragma once
// What a real-mode program does with single instructions, acting on Machine::Current():
// memory through segment:offset, the string instructions, port I/O, CLI/STI, INT and far CALL.
// Every function here is one operation: it costs a modelled time and is a point at which due
// hardware interrupts are taken (see Machine.h).
#include <cstdint>

#include "machine/FarPointer.h"
#include "machine/Registers.h"

uint8_t PeekByte(uint16_t segment, uint16_t offset);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);
FarPointer PeekFarPointer(uint16_t segment, uint16_t offset);

// REP MOVSD: `count` double words from source to destination, ascending addresses.
void MoveDoubleWords(uint16_t sourceSegment, uint16_t sourceOffset,
                     uint16_t destinationSegment, uint16_t destinationOffset, uint16_t count);
// REP MOVSB: `count` bytes, ascending addresses.
void MoveBytes(uint16_t sourceSegment, uint16_t sourceOffset,
               uint16_t destinationSegment, uint16_t destinationOffset, uint16_t count);
// REP STOSB: `count` bytes of `value` from segment:offset upwards.
void StoreBytes(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value);
// The rows of a filled box, in one call: for each of the `rows` offsets at `rowOffsets` (the
// program's own table, read in order), `count` bytes of `value` from segment:(offset + column),
// the sum and the run wrapping at 64 KiB as DI does, of which only the bytes at offsets below
// `limit` are stored (the rest of the run is skipped, not spilled). Rows in ascending order, each
// with the widest stores the processor has (REP STOSD, REP STOSB for the rest); the machine
// charges each row's stored bytes as REP STOSB.
void FillRows(uint16_t segment, const uint16_t* rowOffsets, uint16_t rows, uint16_t column, uint16_t count,
              uint8_t value, uint16_t limit);

uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);

void DisableInterrupts();   // CLI
void EnableInterrupts();    // STI

// INT n with the given registers; the registers come back as the handler left them.
void CallInterrupt(uint8_t vector, Registers& regs);
// PUSH argument; CALL FAR entry.
void CallFar(FarPointer entry, uint16_t argument);
