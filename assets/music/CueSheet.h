#pragma once
// The cue sheet that travels with the module: one line per marker, "ORDER ROW OPERATION BYTE
// VALUE", where the operation is `set` or `add`; `#` starts a comment. The player applies an
// entry when the row's first tick is heard, every time playback reaches it.
#include "assets/music/ShowSchedule.h"
#include "assets/music/TuneComposition.h"

#include <string>

// The whole file: a header with the show's timing table, then the entries in playing order,
// each with a comment naming the scene it ends and the one it starts.
std::string WriteCueSheet(const ShowPlan& plan, const TuneLayout& layout);
