// How fast the show runs on the machine, each figure as a ratio to something plain measured in
// the same run (the machine is shared, so absolute times say little):
//
//   - one box frame, the show's own ShowFrame without overlay (backdrop copy, fourteen boxes,
//     the retrace wait, the copy to the screen), against two plain 64000-byte memcpys: the two
//     page copies that every box frame makes;
//   - one poll of the input status port 3DAh, a read that the machine sees as a poll and answers
//     by moving its clock to the next event, against one plain 64000-byte memcpy;
//   - the whole show headless with no output (no frames, no sound file), on the bundled pictures
//     and music: its length on the virtual clock over the wall time it took, as the counter
//     show_s_per_wall_s.
//
//     build/bench/ShowSpeed
//
// The ratios are printed after Google Benchmark's table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/core/Options.h"
#include "host/core/Session.h"
#include "machine/Machine.h"
#include "machine/RealMode.h"
#include "machine/VgaCard.h"
#include "runtime/Random.h"
#include "show/MainBlock.h"
#include "show/ShowData.h"
#include "show/Timeline.h"
#include "vga/VgaGraphics.h"

namespace {

constexpr size_t PageBytes = 64000;

MachineConfig Quiet() {
    MachineConfig config;
    config.consoleOutput = [](const std::string&) {};
    return config;
}

void TwoPlainMemcpysOf64000Bytes(benchmark::State& state) {
    std::vector<uint8_t> backdrop(PageBytes, 0x01), work(PageBytes), screen(PageBytes);
    for (auto _ : state) {
        std::memcpy(work.data(), backdrop.data(), PageBytes);
        benchmark::ClobberMemory();
        std::memcpy(screen.data(), work.data(), PageBytes);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TwoPlainMemcpysOf64000Bytes);

void OnePlainMemcpyOf64000Bytes(benchmark::State& state) {
    std::vector<uint8_t> source(PageBytes, 0x5A), destination(PageBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), PageBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(OnePlainMemcpyOf64000Bytes);

// A box frame as the show draws it between the opening and the pictures: the backdrop filled
// (no bands), the boxes at their starting values, the pages where the show's heap puts them.
void ShowFrameWithoutOverlay(benchmark::State& state) {
    Machine machine(Quiet());
    ResetShowGlobals();
    RandomSeed = 0;
    WorkPage = 0x2000;
    BackdropPage = 0x3000;
    int64_t frames = 0;
    machine.vga().AddDisplayObserver([&](const DisplayFrame&) { ++frames; });
    machine.RunProgram([&] {
        BuildGlyphBits();
        BuildRowOffsets();
        BuildWaveTable();
        SetStartingBoxes();
        SetMode13h();
        FillCentredBox(160, 100, 320, 200, 1, BackdropPage);
        const FrameOverlay none;
        for (auto _ : state) ShowFrame(none);
    });
    // Each frame waited for its own retrace: one displayed frame per call.
    state.counters["frames_per_call"] = double(frames) / double(state.iterations());
}
BENCHMARK(ShowFrameWithoutOverlay);

// The program's retrace wait, reduced to its poll: the same read of 3DAh again and again. The
// first read of a run of equal values is a plain port read; every later one is a poll, and the
// machine moves its clock to the next event (a retrace edge) before answering.
void PollOfInputStatus(benchmark::State& state) {
    Machine machine(Quiet());
    int64_t polls = 0;
    machine.RunProgram([&] {
        const ClockTime start = Machine::Current().Now();
        for (auto _ : state) benchmark::DoNotOptimize(InPort(0x3DA));
        polls = state.iterations();
        state.counters["virtual_us_per_poll"] =
            double(Machine::Current().Now() - start) / double(ClockUnitsPerSecond) * 1e6 / double(polls);
    });
}
BENCHMARK(PollOfInputStatus);

// The whole show as `demo --headless` runs it without outputs.
void WholeHeadlessShow(benchmark::State& state) {
    double showSeconds = 0, wallSeconds = 0;
    int exitCode = 0;
    for (auto _ : state) {
        Options options;
        options.dataDir = DEMO_DATA_DIR;
        Session session(options);
        std::string error;
        if (!session.Boot(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        exitCode = session.Run(ShowProgram);
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        showSeconds += double(session.machine().Now()) / double(ClockUnitsPerSecond);
        session.Finish();
    }
    if (exitCode != 0) state.SkipWithError(("the show ended with " + std::to_string(exitCode)).c_str());
    state.counters["show_s"] = showSeconds / double(state.iterations());
    state.counters["show_s_per_wall_s"] = showSeconds / wallSeconds;
}
BENCHMARK(WholeHeadlessShow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                nanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
                for (const auto& [name, counter] : run.counters) counters[name] = counter.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    double Ratio(const std::string& a, const std::string& b) {
        return nanoseconds.count(a) && nanoseconds.count(b) && nanoseconds[b] > 0 ? nanoseconds[a] / nanoseconds[b] : 0;
    }
    std::map<std::string, double> nanoseconds;  // by benchmark function
    std::map<std::string, double> counters;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios in this run:\n");
    std::printf("  ShowFrame without overlay / two plain 64000-byte memcpys   %8.2f\n",
                reporter.Ratio("ShowFrameWithoutOverlay", "TwoPlainMemcpysOf64000Bytes"));
    std::printf("  one poll of 3DAh / one plain 64000-byte memcpy               %8.4f\n",
                reporter.Ratio("PollOfInputStatus", "OnePlainMemcpyOf64000Bytes"));
    std::printf("  whole headless show: %.1f s of show / wall seconds           %8.1f\n", reporter.counters["show_s"],
                reporter.counters["show_s_per_wall_s"]);
    benchmark::Shutdown();
    return 0;
}
