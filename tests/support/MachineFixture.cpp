#include "tests/support/MachineFixture.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

#include "runtime/Runtime.h"

MachineFixture::MachineFixture(uint32_t heapBytes) : heapBytes_(heapBytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "demo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    directory_ = pattern;
    MachineConfig config;
    config.currentDirectory = directory_.string();
    config.heapBytes = heapBytes;
    config.consoleOutput = [this](const std::string& text) { console_ += text; };
    machine_ = std::make_unique<Machine>(config);
}

MachineFixture::~MachineFixture() {
    machine_.reset();
    std::error_code error;
    std::filesystem::remove_all(directory_, error);
}

void MachineFixture::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories((directory_ / name).parent_path());
    std::ofstream out(directory_ / name, std::ios::binary);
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
