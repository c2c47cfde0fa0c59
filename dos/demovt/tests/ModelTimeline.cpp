// The model's player on a module and cue sheet, as a timeline the DOS player's log is held
// against: one line a tick heard, with the position the tick played and the state bytes that
// changed at it.
//
//   demovt-timeline MODULE CUESHEET TICKS      the first TICKS ticks after the start command
//   demovt-timeline --flow-module FILE         writes the module that exercises the player's
//                                              order list, speed, tempo, breaks, jumps and loops
//   demovt-timeline --render MODULE TICKS FILE the first TICKS ticks as the model's libxmp plays
//                                              them (linear, stereo, full volume): raw 16-bit
//                                              stereo PCM at 48 kHz, little-endian
//
// Line format (the DOS test program writes the same):  TICK ORDER ROW TICKINROW BPM[ BYTE=VALUE...]
// TICK counts from 1 (PlayerTicks after it); the bytes are the state bytes 0..255 that differ
// from their value at the tick before, in ascending order. After each tick byte 1 is cleared, as
// the show clears it, so that every entry that sets it shows.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "contract/PlayerStateBlock.h"
#include "demovt/CueSheet.h"
#include "demovt/ModuleRenderer.h"
#include "demovt/ResidentPlayer.h"
#include "machine/Machine.h"
#include "machine/RealMode.h"
#include "tests/support/ModuleBuilder.h"

namespace {

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "demovt-timeline: cannot read %s\n", path);
        std::exit(2);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every kind of flow a player must follow, with a marker on the rows it lands on. Ticks a row
// and tempo change, a pattern break into the middle of the next pattern (its row in BCD), a jump
// together with a break, a jump backwards, a pattern loop (E6x), a pattern delay (EEx), the end
// of the order list going on at the restart position.
ModuleBuilder FlowModule() {
    ModuleBuilder m;
    m.SetOrders({0, 1, 2, 3, 1, 4, 5, 6});
    m.SetRestart(2);
    m.Note(0, 0, 0, ModuleBuilder::PeriodC2, 1).Speed(0, 0, 3);
    m.Tempo(0, 4, 150);
    m.PatternBreak(0, 8, 12);                              // order 1 from row 12
    m.Speed(1, 12, 2).Tempo(1, 13, 200);
    m.Effect(1, 16, 0, 0xE, 0x60);                         // loop start
    m.Effect(1, 18, 0, 0xE, 0x62);                         // back to row 16, twice
    m.Effect(1, 20, 0, 0xE, 0xE2);                         // this row three times as long
    m.PatternBreak(1, 22, 5);                              // the next order from row 5
    m.Speed(2, 5, 4).Effect(2, 5, 0, 0xF, 125);            // speed and tempo on one row
    m.PositionJump(2, 10, 3).Effect(2, 10, 3, 0xD, 0x07);  // a jump, then a break: order 3, row 7
    m.Speed(3, 7, 1);
    m.Effect(3, 30, 1, 0xD, 0x12).PositionJump(3, 30, 4);  // a break, then a jump: order 4, row 0
    m.Speed(4, 5, 5).Effect(4, 5, 0, 0xF, 99);
    m.Effect(4, 7, 1, 0xF, 0x00);                          // speed 0 changes nothing
    m.PatternBreak(4, 9, 0x70);                            // a row past the pattern: row 0
    m.Speed(5, 0, 2).Tempo(5, 0, 32);                      // a tick longer than the PIT's count
    m.Effect(5, 1, 0, 0xE, 0x60).Effect(5, 2, 1, 0xE, 0x60);  // loops on two channels
    m.Effect(5, 3, 0, 0xE, 0x61).Effect(5, 4, 1, 0xE, 0x61);
    m.Effect(5, 5, 0, 0xE, 0xE1).Tempo(5, 5, 255).PatternBreak(5, 5, 3);  // delay and break
    m.PositionJump(6, 6, 0x7F);                            // a jump past the order list
    // Then the restart position, order 2.
    return m;
}

int Render(const char* modulePath, long ticks, const char* outPath) {
    const std::string module = ReadAll(modulePath);
    std::string error;
    auto music = ModuleRenderer::Load(std::span(reinterpret_cast<const uint8_t*>(module.data()), module.size()), error);
    if (!music) {
        std::fprintf(stderr, "demovt-timeline: %s: %s\n", modulePath, error.c_str());
        return 1;
    }
    std::ofstream out(outPath, std::ios::binary);
    music->Start();
    for (long i = 0; i < ticks; ++i) {
        const RenderedTick tick = music->RenderTick();
        for (const StereoFrame& frame : tick.samples) {
            const int16_t sides[2] = {frame.left, frame.right};
            for (int16_t side : sides) {
                const char bytes[2] = {char(side & 0xFF), char((side >> 8) & 0xFF)};
                out.write(bytes, 2);
            }
        }
    }
    return out ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--flow-module") {
        std::vector<uint8_t> bytes = FlowModule().Build();
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return out ? 0 : 2;
    }
    if (argc == 5 && std::string(argv[1]) == "--render") return Render(argv[2], std::strtol(argv[3], nullptr, 10), argv[4]);
    if (argc != 4) {
        std::fprintf(stderr, "usage: demovt-timeline MODULE CUESHEET TICKS | --flow-module FILE | --render MODULE TICKS FILE\n");
        return 2;
    }
    const std::string module = ReadAll(argv[1]);
    const std::string cueText = ReadAll(argv[2]);
    const long ticks = std::strtol(argv[3], nullptr, 10);

    std::string error;
    auto music = ModuleRenderer::Load(std::span(reinterpret_cast<const uint8_t*>(module.data()), module.size()), error);
    if (!music) {
        std::fprintf(stderr, "demovt-timeline: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<CueOrder> orders;
    for (const auto& position : music->OrderList()) orders.push_back({position.pattern, position.rows});
    CueSheetParse cues = ParseCueSheet(cueText, argv[2], orders);
    if (!cues.error.empty()) {
        std::fprintf(stderr, "demovt-timeline: %s\n", cues.error.c_str());
        return 1;
    }

    Machine machine;
    ResidentPlayer player(machine, std::move(music), std::move(cues.sheet));
    if (!player.Install(error)) {
        std::fprintf(stderr, "demovt-timeline: %s\n", error.c_str());
        return 1;
    }
    uint8_t before[PlayerBlock::StateByteCount] = {};
    long counted = 0;
    player.SetTickListener([&](const HeardTick& tick) {
        ++counted;
        std::printf("%ld %d %d %d %d", counted, tick.order, tick.row, tick.tickInRow, tick.bpm);
        for (int i = 0; i < PlayerBlock::StateByteCount; ++i) {
            const uint8_t now = machine.memory().Read8(player.Segment(), uint16_t(PlayerBlock::StateBytes + i));
            if (now != before[i]) std::printf(" %d=%d", i, now);
            before[i] = now;
        }
        std::printf("\n");
        // As the show does between its markers, so that every "set 1" shows as a change.
        if (before[1] != 0) machine.memory().Write8(player.Segment(), 1, before[1] = 0);
    });
    machine.RunProgram([&] {
        CallFar({PlayerBlock::CommandEntry, player.Segment()}, PlayerBlock::StartCommand);
        while (counted < ticks) PeekByte(0, 0);
    });
    player.Unload();
    return 0;
}
