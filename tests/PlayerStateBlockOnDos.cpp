// DOS's player lays its state block out in NASM (dos/demovt/StateBlock.asm), the show and the
// model's player take the offsets from contract/PlayerStateBlock.h. NASM assembles the real
// DEMOVT.ASM here, and its map file gives the address of every field of the block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "contract/PlayerStateBlock.h"

namespace {

namespace fs = std::filesystem;

struct Assembly {
    std::string error;  // NASM's messages when it failed
    std::map<std::string, long> symbols;
};

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

Assembly AssembleDemovt() {
    Assembly result;
    const fs::path source = fs::path(DEMO_SOURCE_DIR) / "dos" / "demovt";
    const fs::path folder = fs::temp_directory_path() / ("state-block-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The map is asked for by a line NASM reads before the program, so the sources stay as they are.
    std::ofstream(folder / "map.asm") << "[map symbols " << (folder / "DEMOVT.map").string() << "]\n";
    const std::string command = "nasm -f bin -w+all -I" + Quoted(source.string() + "/") + " -p " +
                                Quoted(folder / "map.asm") + " -o " + Quoted(folder / "DEMOVT.COM") + " " +
                                Quoted(source / "DEMOVT.ASM") + " 2>&1";
    FILE* nasm = popen(command.c_str(), "r");
    char buffer[512];
    std::string output;
    while (nasm && std::fgets(buffer, sizeof buffer, nasm)) output += buffer;
    const int status = nasm ? pclose(nasm) : -1;
    if (status != 0) {
        result.error = WIFEXITED(status) && WEXITSTATUS(status) == 127
                           ? "nasm is not installed (tools/install-deps.sh installs it)"
                           : "nasm failed: " + output;
    } else {
        // Each symbol's line starts with its value in hexadecimal and ends with its name (a label's
        // line gives the value twice, as the real and the virtual address).
        std::ifstream map(folder / "DEMOVT.map");
        std::string line;
        while (std::getline(map, line)) {
            std::istringstream words(line);
            std::string first, word, last;
            words >> first;
            while (words >> word) last = word;
            char* end = nullptr;
            const long value = std::strtol(first.c_str(), &end, 16);
            if (!first.empty() && *end == 0 && !last.empty()) result.symbols[last] = value;
        }
    }
    fs::remove_all(folder);
    return result;
}

TEST(PlayerStateBlockOnDos, DemovtLaysEveryFieldAtTheOffsetTheShowUses) {
    const Assembly assembly = AssembleDemovt();
    ASSERT_EQ(assembly.error, "");
    const struct {
        const char* label;  // in StateBlock.asm
        uint16_t offset;
    } fields[] = {
        {"state_block", PlayerBlock::StateBytes},
        {"command_pointer", PlayerBlock::CommandEntryPointer},
        {"player_ticks", PlayerBlock::PlayerTicks},
        {"options_valid", PlayerBlock::OptionsValid},
        {"channel_layout", PlayerBlock::ChannelLayout},
        {"interpolation_option", PlayerBlock::InterpolationOption},
        {"master_volume", PlayerBlock::MasterVolume},
        {"unload_request", PlayerBlock::UnloadRequest},
        {"state_pointer", PlayerBlock::StatePointer},
        {"answer", PlayerBlock::Answer},
        {"command_entry_stub", PlayerBlock::CommandEntry},
        {"multiplex_stub", PlayerBlock::MultiplexHandler},
    };
    for (const auto& field : fields) {
        const auto symbol = assembly.symbols.find(field.label);
        if (symbol == assembly.symbols.end()) {
            ADD_FAILURE() << field.label << " is not in DEMOVT's map";
            continue;
        }
        EXPECT_EQ(symbol->second, field.offset) << field.label << std::hex << ": DEMOVT has it at "
                                                << symbol->second << "h, the show at " << field.offset << "h";
    }
}

}  // namespace
