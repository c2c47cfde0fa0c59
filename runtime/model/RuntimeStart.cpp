// The model's start-up: the heap is as large as the host configured the machine's.
#include "machine/Machine.h"
#include "runtime/Runtime.h"

void InitRuntime() { InitRuntime(Machine::Current().config().heapBytes); }
