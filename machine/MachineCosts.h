#pragma once
// What each operation of the program costs on the machine clock: the one table of the model's
// timing. The figures are those of a 386 with an ISA VGA card; they need only be right enough
// that the program's loops take about as long as on the PC. Computation of the program in plain
// C++ (the code between two operations) costs nothing.
#include "machine/Clock.h"

namespace MachineCosts {

// IN and OUT cross the ISA bus: about a microsecond each.
constexpr ClockTime PortAccess = Microseconds(1);
// A byte or word load or store in conventional memory, with its addressing.
constexpr ClockTime MemoryAccess = Nanoseconds(100);
// REP MOVSD, per double word: a 64000-byte page copy (16000 double words, 0.8 ms) fits in the
// 37 lines (1.18 ms) between the start of the retrace and the start of the display.
constexpr ClockTime MoveDoubleWord = Nanoseconds(50);
// REP MOVSB, per byte: a byte move is a quarter of a double-word move's width at about half
// its cost.
constexpr ClockTime MoveByte = Nanoseconds(25);
// REP STOSB, per byte: a store without a load.
constexpr ClockTime StoreByte = Nanoseconds(12);
// INT n and IRET, or CALL FAR and RET: the stack frame and the jump through a vector.
constexpr ClockTime InterruptOverhead = Microseconds(2);
constexpr ClockTime FarCallOverhead = Microseconds(2);
// CLI and STI: a couple of clocks.
constexpr ClockTime InterruptFlagChange = Nanoseconds(10);
// DOS reads, per byte delivered: a hard disk through the DOS buffers at about 2 MB/s, so a
// picture file of 65078 bytes takes some 33 ms, two or three frames.
constexpr ClockTime DiskTransferPerByte = Nanoseconds(500);

}  // namespace MachineCosts
