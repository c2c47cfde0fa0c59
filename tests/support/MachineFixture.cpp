/*
 * Gives a machine a scratch folder as its current directory, gathers its console output in a
 * string, and runs test programs on it after the runtime's start-up.
 */
#include "tests/support/MachineFixture.h"

#include <fstream>
#include "runtime/Runtime.h"

MachineFixture::MachineFixture(uint32_t heapBytes) : heapBytes_(heapBytes) {
    MachineConfig config;
    config.currentDirectory = directory_.str();
    config.heapBytes = heapBytes;
    config.consoleOutput = [this](const std::string& text) { console_ += text; };
    machine_ = std::make_unique<Machine>(config);
}

MachineFixture::~MachineFixture() {
    // The console callback writes into this object, so the machine goes while the string is still
    // there.
    machine_.reset();
}

void MachineFixture::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // A name may hold subfolders, such as "data/a.bin", and ofstream makes none itself.
    std::filesystem::create_directories((directory_.path() / name).parent_path());
    std::ofstream out(directory_.path() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void MachineFixture::WriteFile(const std::string& name, const std::string& text) {
    WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
}

int MachineFixture::Run(const std::function<void()>& program) {
    return machine_->RunProgram([&] {
        InitRuntime(heapBytes_);
        program();
    });
}
