// --frames throughput as a multiple of real time ("x_real_time": seconds of show written per
// second of wall time) for the whole show (8,545 frames, 121.9 s), every frame a PNG file in a
// fresh folder, as the headless run writes them (host/headless/FramePngWriters.h):
//   workers:0   each frame compressed and written on the machine's thread
//   workers:N   on N worker threads beside it (the program takes DefaultWorkers: up to 4)
// Repeated pictures are compressed once in both. The show's own run is in the figure, as in a
// real run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/core/Options.h"
#include "host/core/Session.h"
#include "host/headless/FramePngWriters.h"
#include "machine/VgaCard.h"
#include "show/MainBlock.h"

namespace {

// One run of the show with its frames written into `folder`; false, with the reason, when it failed.
bool WriteShowFrames(unsigned workers, const std::filesystem::path& folder, uint64_t& frames, std::string& error) {
    Options options;
    options.headless = true;
    options.dataDir = DEMO_DATA_DIR;
    Session session(options);
    if (!session.Boot(error)) return false;
    FramePngWriters writers(workers);
    frames = 0;
    session.machine().vga().AddDisplayObserver([&](const DisplayFrame& frame) {
        char name[32];
        std::snprintf(name, sizeof name, "%05" PRIu64 ".png", frame.number);
        writers.Write(frame, (folder / name).string());
        ++frames;
    });
    session.Run(ShowProgram);
    error = writers.Finish();
    session.Finish();
    return error.empty();
}

void FramesThroughput(benchmark::State& state) {
    const unsigned workers = unsigned(state.range(0));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("demo-bench-frames-" + std::to_string(::getpid()));
    double showSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        state.ResumeTiming();
        std::string error;
        uint64_t frames = 0;
        if (!WriteShowFrames(workers, folder, frames, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        showSeconds += ToSeconds(ClockTime(frames) * FrameDuration);
    }
    std::filesystem::remove_all(folder);
    state.counters["x_real_time"] = benchmark::Counter(showSeconds, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(FramesThroughput)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(int(FramePngWriters::DefaultWorkers()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
