#pragma once
// DOS, INT 21h: 3Dh open an existing file (DS:DX name, AL mode), 3Fh read (BX handle, CX count,
// DS:DX buffer; AX = bytes read), 3Eh close, 40h write (handle 1 is the console), 09h write a
// "$"-terminated string, 48h/49h allocate and free memory paragraphs (for resident programs,
// below the program's heap), 4Ch exit with AL. Errors come back with CF set and the DOS error
// code in AX (2 file not found, 3 path not found, 4 too many open files, 5 access denied,
// 6 invalid handle, 8 insufficient memory).
//
// The current directory is a host folder. Names are matched without regard to case, and no
// name can reach outside the folder: "..", absolute paths, and drives other than the current
// one are refused (error 3).
#include <cstdint>
#include <string>

class Machine;

class Dos {
public:
    explicit Dos(Machine& machine);  // installs INT 21h
    ~Dos();

    // Conventional memory that DOS hands to resident programs (function 48h) lies between
    // these segments; the program's heap starts at HeapSegment.
    static constexpr uint16_t ResidentArenaSegment = 0x0800;
    static constexpr uint16_t HeapSegment = 0x2000;

    int OpenFiles() const;
    const std::string& ConsoleText() const;  // everything written to the console so far

private:
    struct State;
    Machine& machine_;
    State* state_;
};
