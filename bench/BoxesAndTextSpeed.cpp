// One box frame's two drawing steps against the page copy that every frame also makes: a call
// of MoveAndDrawBoxes (fourteen boxes, 28 fills) and a wave text of 35 characters.
//
//     build/bench/BoxesAndTextSpeed
//
// Compare the times as ratios to CopyPage from the same run; the machine is shared.
#include <benchmark/benchmark.h>

#include <cstring>

#include "machine/Machine.h"
#include "runtime/Random.h"
#include "show/Boxes.h"
#include "show/GlyphText.h"
#include "show/MainBlock.h"
#include "show/ShowData.h"
#include "vga/VgaGraphics.h"

namespace {

constexpr uint16_t Work = 0x3000;
constexpr uint16_t Backdrop = 0x4000;
const ShortString Greeting = "GREETINGS TO ALL WHO WATCH THE WAVE";  // 35 characters

// A machine with what the drawing needs: rows, glyphs, the wave, the boxes at their start.
struct DrawingMachine {
    DrawingMachine() : machine(Quiet()) {
        ResetShowGlobals();
        RandomSeed = 0;
        machine.RunProgram([] {
            BuildGlyphBits();
            BuildRowOffsets();
            BuildWaveTable();
            SetStartingBoxes();
            FillCentredBox(160, 100, 320, 200, 1, Backdrop);
        });
    }
    static MachineConfig Quiet() {
        MachineConfig config;
        config.consoleOutput = [](const std::string&) {};
        return config;
    }
    Machine machine;
};

void CopyPage64000Bytes(benchmark::State& state) {
    DrawingMachine m;
    m.machine.RunProgram([&] {
        for (auto _ : state) CopyPage(Backdrop, Work);
    });
}
BENCHMARK(CopyPage64000Bytes);

void MoveAndDrawBoxesOneCall(benchmark::State& state) {
    DrawingMachine m;
    m.machine.RunProgram([&] {
        for (auto _ : state) MoveAndDrawBoxes(Work);
    });
}
BENCHMARK(MoveAndDrawBoxesOneCall);

void DrawWaveText35Characters(benchmark::State& state) {
    DrawingMachine m;
    static_assert(sizeof "GREETINGS TO ALL WHO WATCH THE WAVE" - 1 == 35);
    m.machine.RunProgram([&] {
        for (auto _ : state) DrawWaveText(100, 0, Greeting, Work);
    });
}
BENCHMARK(DrawWaveText35Characters);

}  // namespace
