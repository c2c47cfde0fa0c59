#pragma once
// Loads the resident music player into a booted machine before the show runs, as DOS users
// loaded it before starting the demo, and keeps what the host holds for it during the run: the
// audio ring it plays into and, headless, the WAV file the ring is drained into.
//
// Usage (the session):
//     std::string error;
//     auto loaded = LoadResidentPlayer(machine, options, error);
//     if (!loaded) { print "demo: " + error; exit non-zero; }  // the show is not run
//     ... the window: attach loaded->ring() and loaded->player(); headless: nothing more ...
//     int code = machine.RunProgram(ShowProgram);
//     if (!loaded->Finish(error)) ...;   // the rest of the sound into the WAV; unload on request
//
// Files: the module is --music FILE, by default music.mod in the show's folder (--dir, else the
// machine's current directory); the cue sheet is --cue FILE, by default the module's name with
// the extension .cue. With --no-player nothing is read or loaded and player() is null.
#include <memory>
#include <string>

#include "host/Options.h"
#include "host/WavWriter.h"
#include "machine/AudioRing.h"

class Machine;
class ResidentPlayer;

class LoadedPlayer {
public:
    LoadedPlayer();
    ~LoadedPlayer();  // before the machine

    AudioRing& ring() { return ring_; }
    ResidentPlayer* player() { return player_.get(); }

    // After the program has ended: drains what is left in the ring into the WAV and closes it,
    // and unloads the player when the show asked for it (byte 207h). False, with the reason,
    // when the WAV file could not be written.
    bool Finish(std::string& error);

private:
    friend std::unique_ptr<LoadedPlayer> LoadResidentPlayer(Machine&, const Options&, std::string&);
    void DrainToWav();

    AudioRing ring_;
    WavWriter wav_;
    std::unique_ptr<ResidentPlayer> player_;
};

// Null, with a one-line `error` naming the file and the reason, when a file cannot be read,
// libxmp cannot load the module, the cue sheet is malformed or names a row the module lacks, DOS
// has no memory for the player or the WAV file cannot be created. The WAV file is created only
// after the module and the cue sheet have passed.
std::unique_ptr<LoadedPlayer> LoadResidentPlayer(Machine& machine, const Options& options, std::string& error);
