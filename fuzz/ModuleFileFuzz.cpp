// The resident player's module loading on any bytes, the way the host loads it: music.mod read
// from the show's folder, libxmp behind our loader, the player installed into a machine. Either
// it refuses the file with one line that names it (or the cue sheet, for a row the module
// lacks), or it plays: the show's link finds the player
// and starts the music, the ticks are heard and counted, and the player unloads cleanly.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "contract/PlayerStateBlock.h"
#include "demovt/ResidentPlayer.h"
#include "fuzz/ScratchFolder.h"
#include "host/core/Options.h"
#include "host/core/ResidentPlayerLoader.h"
#include "machine/Machine.h"
#include "machine/RealMode.h"
#include "player/PlayerLink.h"
#include "runtime/Runtime.h"

namespace fs = std::filesystem;

namespace {

constexpr int HeardTicks = 8;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "ModuleFileFuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The run's folder, with a cue sheet that changes a marker on the first rows, so that playing
// reaches the cues.
struct ModuleFolder : ScratchFolder {
    ModuleFolder() : ScratchFolder("module-fuzz") { std::ofstream(path() / "music.cue") << "0 0 set 1 1\n0 1 add 1 1\n"; }
};

const fs::path& Folder() {
    static const ModuleFolder folder;
    return folder.path();
}

Machine& TheMachine();

void Run(const uint8_t* data, size_t size) {
    const fs::path module = Folder() / "music.mod";
    std::ofstream(module, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    Machine& machine = TheMachine();
    const MachineConfig& config = machine.config();
    Options options;
    options.headless = true;
    options.dataDir = Folder().string();
    std::string error;
    std::unique_ptr<LoadedPlayer> loaded = LoadResidentPlayer(machine, options, error);
    if (!loaded) {
        // The module itself, or the cue sheet when the module lacks a row that it names.
        const std::string modulePrefix = module.string() + ": ";
        const std::string cuePrefix = (Folder() / "music.cue").string() + ":";
        const bool namesModule = error.compare(0, modulePrefix.size(), modulePrefix) == 0 && error.size() > modulePrefix.size();
        const bool namesCue = error.compare(0, cuePrefix.size(), cuePrefix) == 0 && (error.find(" is not in ") != std::string::npos || error.find(" plays no pattern ") != std::string::npos || error.find(" is never played ") != std::string::npos);
        if (!(namesModule || namesCue) || error.find('\n') != std::string::npos)
            Fail("a refusal that does not name the module or its cue sheet in one line", error);
        return;
    }
    if (!error.empty()) Fail("loaded, with an error", error);

    int32_t ticks = 0;
    const int exitCode = machine.RunProgram([&] {
        InitRuntime(config.heapBytes);
        ResetPlayerLinkGlobals();
        if (!DetectPlayer()) return;
        SetPlayerControl(1, 1);
        StartMusic();
        // Waits on the counter's low byte alone, so that the machine idles from tick to tick;
        // the show's own wait keeps commanding the player and runs every step of the time.
        while (PeekByte(PlayerState.segment, uint16_t(PlayerState.offset + PlayerBlock::PlayerTicks)) < HeardTicks) {}
        ticks = int32_t(loaded->player()->TicksHeard());
        StopMusic();
        SetPlayerFlag519();
    });
    if (exitCode != 0) Fail("the program did not end normally", std::to_string(exitCode));
    if (ticks < HeardTicks) Fail("the ticks were not heard", std::to_string(ticks));
    loaded->Finish();
    if (loaded->player()->Resident()) Fail("the player did not unload when asked", "");
}

// One machine for every input, reset after each: building one costs far more than a run.
// Resetting after the run rather than before lets go of what the run took, so that a run
// frees as much as it takes and libFuzzer sees no leak to look for by running it again.
Machine& TheMachine() {
    static Machine& machine = *new Machine([] {
        MachineConfig config;
        config.currentDirectory = Folder().string();
        config.consoleOutput = [](const std::string&) {};
        return config;
    }());
    return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run(data, size);
    TheMachine().Reset();
    return 0;
}
