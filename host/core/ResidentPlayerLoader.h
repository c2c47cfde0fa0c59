#pragma once
// Loads the resident music player into a booted machine before the show runs, as DOS users
// loaded it before starting the demo. The session hands its sound to the front end (the
// player's sound sink).
//
// Usage (the session):
//     std::string error;
//     auto loaded = LoadResidentPlayer(machine, options, error);
//     if (!loaded) { print "demo: " + error; exit non-zero; }  // the show is not run
//     int code = machine.RunProgram(ShowProgram);
//     loaded->Finish();                  // unloads the player when the show asked for it
//
// Files: the module is --music FILE, by default music.mod in the show's folder (--dir, else the
// machine's current directory); the cue sheet is --cue FILE, by default the module's name with
// the extension .cue. With --no-player nothing is read or loaded and player() is null.
#include <memory>
#include <string>

#include "host/core/Options.h"

class Machine;
class ResidentPlayer;

class LoadedPlayer {
public:
    LoadedPlayer();
    ~LoadedPlayer();  // before the machine

    ResidentPlayer* player() { return player_.get(); }

    // After the program has ended: unloads the player when the show asked for it (byte 207h).
    void Finish();

private:
    friend std::unique_ptr<LoadedPlayer> LoadResidentPlayer(Machine&, const Options&, std::string&);

    std::unique_ptr<ResidentPlayer> player_;
};

// Null, with a one-line `error` naming the file and the reason, when a file cannot be read,
// libxmp cannot load the module, the cue sheet is malformed or names a row the module lacks, or
// DOS has no memory for the player.
std::unique_ptr<LoadedPlayer> LoadResidentPlayer(Machine& machine, const Options& options, std::string& error);
