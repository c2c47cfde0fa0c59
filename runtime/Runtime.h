#pragma once
// The language runtime that the show is written against, and its start-up.
#include "runtime/Console.h"
#include "runtime/Crt.h"
#include "runtime/FileIo.h"
#include "runtime/Halt.h"
#include "runtime/Heap.h"
#include "runtime/Random.h"
#include "runtime/RealArithmetic.h"
#include "runtime/ShortString.h"

// Before the program's main block: zeroes the runtime's globals (RandomSeed, InOutRes) and
// makes the whole heap free.
void InitRuntime(uint32_t heapBytes);
// The same with the heap the platform gives the program: the host's setting on the model, the
// memory DOS gave the program on DOS.
void InitRuntime();
