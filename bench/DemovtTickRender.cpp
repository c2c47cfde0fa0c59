// Rendering one module tick of the bundled module (data/music.mod), as a ratio of the time it
// takes to the time the tick lasts: "ratio" 0.01 means a tick renders in 1% of its own length.
// The argument is the interpolation: 0 nearest, 1 linear (the show's setting), 2 cubic spline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demovt/ModuleRenderer.h"

namespace {

std::vector<uint8_t> ReadBundledModule() {
    std::ifstream in(std::string(DEMO_DATA_DIR) + "/music.mod", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RenderOneTick(benchmark::State& state) {
    const std::vector<uint8_t> bytes = ReadBundledModule();
    std::string error;
    auto music = ModuleRenderer::Load(bytes, error);
    if (!music) {
        state.SkipWithError((std::string(DEMO_DATA_DIR) + "/music.mod: " + error).c_str());
        return;
    }
    music->SetInterpolation(Interpolation(state.range(0)));
    music->Start();
    double secondsRendered = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RenderedTick tick = music->RenderTick();
        benchmark::DoNotOptimize(tick.samples.data());
        secondsRendered += double(tick.samples.size()) / ModuleRenderer::SampleRate;
    }
    const double secondsSpent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Time spent over time rendered: the share of a tick's own length that rendering it takes.
    state.counters["ratio"] = secondsSpent / secondsRendered;
    state.counters["tick_ms"] = secondsRendered * 1000 / double(state.iterations());
}

}  // namespace

BENCHMARK(RenderOneTick)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();
