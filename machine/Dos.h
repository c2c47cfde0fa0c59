#pragma once
// DOS, INT 21h: 3Dh open an existing file (DS:DX name, AL mode), 3Fh read (BX handle, CX count,
// DS:DX buffer; AX = bytes read), 3Eh close, 40h write (handle 1 is the console), 09h write a
// "$"-terminated string, 48h/49h allocate and free memory paragraphs (for resident programs,
// below the program's heap), 4Ch exit with AL. Errors come back with CF set and the DOS error
// code in AX (2 file not found, 3 path not found, 4 too many open files, 5 access denied,
// 6 invalid handle, 8 insufficient memory, 9 invalid memory block). Also 02h (write DL), 19h
// (current drive: C), 25h/35h (set/get a vector), 30h (version 5.0) and 4Ah (resize a block).
// Files open for reading only; at most 16 at a time, handles 5 and up. A name is at most 127
// characters and its NUL; a longer one is refused (3 path not found), never cut to another name. Opening a folder is
// access denied (5), as DOS answers for a directory; so is a file the host does not let us read.
//
// The console, without a consoleOutput of the machine's configuration, is the host's standard
// output: CR LF goes out as the host's line end, and a write the host refuses fails as on DOS
// (6 invalid handle for a closed or read-only output, 29 write fault for any other error; a
// full disk takes fewer bytes than asked, as DOS answers for one).
//
// A host file is read through the machine's ShowInputs (machine/ShowInputs.h): when it keeps
// what was read, a file opened again, in this run or in a run repeated on the same inputs, reads
// the bytes read the first time, so that a FIFO or a pipe is read once.
//
// The current directory is a host folder. Names are matched without regard to case, and no
// name can reach outside the folder: "..", absolute paths, and drives other than the current
// one are refused (error 3).
#include <cstdint>
#include <cstdio>
#include <string>

#include "machine/Registers.h"

class Machine;
class ShowInputs;

class Dos {
public:
    explicit Dos(Machine& machine);  // installs INT 21h
    ~Dos();

    // The map of conventional memory below the frame buffer:
    //   0000h-003Fh   interrupt vectors; 0040h BIOS data area; up to 07FFh DOS itself
    //   0800h-1DFFh   what DOS hands to resident programs (function 48h)
    //   1E00h-1FFFh   the program's own segment, DS = SS at its start: offsets 0000h-0DFFh hold
    //                 buffers the program keeps in machine memory, 0E00h-0FFFh the runtime's,
    //                 and the stack grows down from 1FFEh
    //   2000h-9FFFh   the program's heap (as many bytes of it as the host sets)
    static constexpr uint16_t ResidentArenaSegment = 0x0800;
    static constexpr uint16_t ResidentArenaEndSegment = 0x1E00;
    static constexpr uint16_t ProgramSegment = 0x1E00;
    static constexpr uint16_t ProgramDataBytes = 0x0E00;      // free for the program's buffers
    static constexpr uint16_t RuntimeDataOffset = 0x0E00;     // 512 bytes for the runtime
    static constexpr uint16_t ProgramStackTop = 0x1FFE;
    static constexpr uint16_t HeapSegment = 0x2000;
    static constexpr uint16_t HeapEndSegment = 0xA000;

    int OpenFiles() const;
    // The last open or read of a file that failed or came back short, as long as no later open,
    // read or close has succeeded: the file's DOS name and why, for a host to say which file a
    // runtime error is about ("005.bmp", "is a folder"). Empty name: none.
    struct FileFailure {
        std::string name;
        std::string why;
    };
    const FileFailure& LastFileFailure() const;
    const std::string& ConsoleText() const;  // everything written to the console so far
    // What the run reads from the host's files (the machine's configuration's, else its own).
    ShowInputs& Inputs();
    // A FIFO that no program writes into within ShowInputs::WaitSeconds() ends the run with this
    // code, the file's failure saying how long it was waited for.
    static constexpr int GaveUpExitCode = 1;

private:
    void Service(Registers& regs);  // INT 21h
    void Open(Registers& regs);
    void Close(Registers& regs);
    void Read(Registers& regs);
    void Write(Registers& regs);
    void Allocate(Registers& regs);
    void Free(Registers& regs);
    void Resize(Registers& regs);
    // The bytes the console took (all of them, or fewer on a full disk), or -(DOS error).
    int WriteConsole(const std::string& text);
    uint16_t LargestFreeParagraphs() const;
    struct Handle;
    Handle* FileSlot(uint16_t handle);  // null unless the handle is an open file
    void FileFailed(const std::string& name, std::string why);

    struct State;
    Machine& machine_;
    State* state_;
};
