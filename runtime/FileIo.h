#pragma once
// Untyped files through DOS, with the language's I/O result: each operation leaves its DOS error
// code (or 100 for a read that delivers fewer bytes than asked for) in InOutRes, and IoCheck,
// compiled after every I/O operation, turns a non-zero result into the runtime error report.
#include <cstdint>

#include "machine/FarPointer.h"
#include "runtime/ShortString.h"

extern uint16_t InOutRes;

struct DosFile {
    uint16_t handle = 0;
    bool open = false;
};

void OpenFileForReading(DosFile& file, const ShortString& name);  // DOS 3Dh, read-only
void BlockRead(DosFile& file, FarPointer buffer, uint16_t count);  // DOS 3Fh; short read: 100
void CloseFile(DosFile& file);                                     // DOS 3Eh

// Ends the program with the runtime error report when the last I/O operation failed.
// `location` names the operation for a person reading the report ("LoadPicture open").
void IoCheck(const char* location);
