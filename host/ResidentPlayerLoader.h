#pragma once
// Loads the resident music player into a booted machine before the show runs, as DOS users
// loaded it before starting the demo. The session calls it unless --no-player is given.
#include <string>

#include "host/Options.h"

class Machine;

// True when the player is resident (or nothing needed loading). False, with a one-line `error`,
// when it could not be loaded: the show is then not run and `demo` exits non-zero.
bool LoadResidentPlayer(Machine& machine, const Options& options, std::string& error);
