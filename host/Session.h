#pragma once
// One run of the show, for every front end: the machine booted from the options (the show's
// folder as the current directory, the heap size), the resident player loaded unless
// --no-player, the program run to its exit code, the player's output finished.
//
//     Session session(options);                  // options.dataDir already set
//     if (!session.Boot(error)) ...;             // the player could not be loaded: do not run
//     session.machine().vga().AddDisplayObserver(...);
//     int exitCode = session.Run(ShowProgram);
//     if (!session.Finish(error)) ...;           // e.g. the WAV file could not be written
#include <functional>
#include <memory>
#include <string>

#include "host/Options.h"
#include "host/ResidentPlayerLoader.h"
#include "machine/Machine.h"

// The machine's configuration for a run: current directory --dir, heap --heap, console to
// standard output.
MachineConfig SessionConfig(const Options& options);

// After a run that ended with an error code: one line on stderr naming the file that DOS last
// could not open or read and why ("demo: 005.bmp: is a folder"), when the run's last file
// operation was one. The show's own report stays as it is; this line follows it.
void ReportFileFailure(Machine& machine, int exitCode);

class Session {
public:
    explicit Session(const Options& options);
    Session(const Options& options, const MachineConfig& config);  // a machine set up otherwise
    ~Session();  // the player goes before the machine

    Machine& machine() { return *machine_; }
    LoadedPlayer* player() { return player_.get(); }

    // Loads the resident player (with --no-player: nothing). False, with a one-line error.
    bool Boot(std::string& error);
    int Run(const std::function<void()>& program);
    bool Finish(std::string& error);

private:
    Options options_;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<LoadedPlayer> player_;
};
