#pragma once
// A machine for a test, with a current directory of its own and the console captured.
//
//     MachineFixture pc;                          // default heap; or MachineFixture pc(3 * 64000)
//     pc.WriteFile("001.bmp", bytes);             // into the machine's current directory
//     int exitCode = pc.Run([] { ... });          // the runtime's start-up, then the program
//     pc.Console();                               // everything written to the console
//     pc.machine().vga() ...                      // the machine itself
//
// The directory is a fresh folder under the system's temporary folder, removed with the
// fixture. Run goes through Machine::RunProgram, so Halt and runtime errors give exit codes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "tests/support/Files.h"

class MachineFixture {
public:
    explicit MachineFixture(uint32_t heapBytes = MachineConfig::DefaultHeapBytes);
    ~MachineFixture();
    MachineFixture(const MachineFixture&) = delete;
    MachineFixture& operator=(const MachineFixture&) = delete;

    Machine& machine() { return *machine_; }
    const std::filesystem::path& directory() const { return directory_.path(); }
    uint32_t heapBytes() const { return heapBytes_; }

    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
    void WriteFile(const std::string& name, const std::string& text);

    // InitRuntime(heapBytes), then `program`, as the machine's program; returns the exit code.
    int Run(const std::function<void()>& program);
    const std::string& Console() const { return console_; }

private:
    ScratchFolder directory_{"demo-test"};  // outlives the machine
    uint32_t heapBytes_;
    std::string console_;
    std::unique_ptr<Machine> machine_;
};
