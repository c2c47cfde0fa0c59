/*
 * Ties one machine and its player to a single run, mostly by forwarding: Boot fills the player
 * that Finish later completes, with Run between them.
 */
#include "host/Session.h"

#include <cstdio>

#include "machine/Dos.h"

void ReportFileFailure(Machine& machine, int exitCode) {
    const Dos::FileFailure& failure = machine.dos().LastFileFailure();
    if (exitCode != 0 && !failure.name.empty()) std::fprintf(stderr, "demo: %s: %s\n", failure.name.c_str(), failure.why.c_str());
}

MachineConfig SessionConfig(const Options& options) {
    MachineConfig config;
    if (!options.dataDir.empty()) config.currentDirectory = options.dataDir;
    // Tests presence, not size: an explicit 0 is passed on, and an unset value keeps the
    // configuration's default.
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

// Without a player, as before Boot, this succeeds and leaves the error text untouched.
bool Session::Finish(std::string& error) { return !player_ || player_->Finish(error); }
