#include "host/Session.h"

MachineConfig SessionConfig(const Options& options) {
    MachineConfig config;
    if (!options.dataDir.empty()) config.currentDirectory = options.dataDir;
    if (options.heapBytes) config.heapBytes = *options.heapBytes;
    return config;
}

Session::Session(const Options& options) : Session(options, SessionConfig(options)) {}

Session::Session(const Options& options, const MachineConfig& config)
    : options_(options), machine_(std::make_unique<Machine>(config)) {}

Session::~Session() { player_.reset(); }

bool Session::Boot(std::string& error) {
    player_ = LoadResidentPlayer(*machine_, options_, error);
    return player_ != nullptr;
}

int Session::Run(const std::function<void()>& program) { return machine_->RunProgram(program); }

bool Session::Finish(std::string& error) { return !player_ || player_->Finish(error); }
