// One box frame's two drawing steps against the page copy that every frame also makes: a call
// of MoveAndDrawBoxes (fourteen boxes, 28 fills) and a wave text of 35 characters. And a box
// frame's drawing whole (the backdrop copied to the work page, the boxes, the work page copied to
// the screen) beside its floor: the same two copies and the same 28 fills' rows as plain memcpy
// and memset on host arrays, the ratio printed after the table.
//
//     build/bench/BoxesAndTextSpeed
//
// Compare the times as ratios to CopyPage from the same run; the machine is shared.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "machine/RealMode.h"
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

void BoxFrameDrawing(benchmark::State& state) {
    DrawingMachine m;
    m.machine.RunProgram([&] {
        for (auto _ : state) {
            CopyPage(Backdrop, Work);
            MoveAndDrawBoxes(Work);
            CopyPage(Work, ScreenPage);
        }
    });
}
BENCHMARK(BoxFrameDrawing);

// One fill of a box frame: its first row, rows and columns, as FillCentredBox finds them.
struct Fill {
    int top, rows, left, width;
    uint8_t colour;
};

// The 28 fills of `frames` box frames in a row, from the boxes' start.
std::vector<std::vector<Fill>> BoxFrameFills(int frames) {
    DrawingMachine m;
    std::vector<std::vector<Fill>> fills;
    m.machine.RunProgram([&] {
        for (int f = 0; f < frames; ++f) {
            MoveAndDrawBoxes(Work);
            std::vector<Fill> frame;
            for (int i = 1; i <= BoxCount; ++i) {
                const Box& box = Boxes[i];
                for (int shadow = 1; shadow >= 0; --shadow) {
                    frame.push_back(Fill{box.Y + shadow - box.Height / 2, box.Height, box.X + shadow - box.Width / 2, box.Width,
                                         uint8_t(shadow ? 9 : box.Colour)});
                }
            }
            fills.push_back(frame);
        }
    });
    return fills;
}

void BoxFrameFloor(benchmark::State& state) {
    const std::vector<std::vector<Fill>> fills = BoxFrameFills(64);
    std::vector<uint8_t> backdrop(64000, 1), work(64000), screen(64000);
    size_t frame = 0;
    for (auto _ : state) {
        std::memcpy(work.data(), backdrop.data(), 64000);
        for (const Fill& fill : fills[frame])
            for (int row = fill.top; row < fill.top + fill.rows; ++row)
                std::memset(&work[size_t(row * 320 + fill.left)], fill.colour, size_t(fill.width));
        benchmark::ClobberMemory();
        std::memcpy(screen.data(), work.data(), 64000);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
        frame = (frame + 1) % fills.size();
    }
}
BENCHMARK(BoxFrameFloor);

// Keeps each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.nanoseconds["BoxFrameFloor"], frame = reporter.nanoseconds["BoxFrameDrawing"];
    if (floor > 0 && frame > 0) std::printf("\nA box frame's drawing over its floor (same run): %.2f\n", frame / floor);
    benchmark::Shutdown();
    return 0;
}
