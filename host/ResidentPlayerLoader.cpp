#include "host/ResidentPlayerLoader.h"

#include "machine/Machine.h"

// The first front end loads no player yet: the player's own loader replaces this body.
bool LoadResidentPlayer(Machine& /*machine*/, const Options& /*options*/, std::string& /*error*/) { return true; }
