/*
 * Starts the mutable segment at the value Dos.h gives it.
 */
#include "machine/ProgramSegment.h"

#include "machine/Dos.h"

uint16_t ProgramDataSegment = Dos::ProgramSegment;
