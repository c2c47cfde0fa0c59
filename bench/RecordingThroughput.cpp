// Recording throughput as a multiple of real time ("x_real_time": seconds of show recorded per
// second of wall time) for a 10-second stretch of the show (700 frames, a key at 3 s: title,
// boxes, wave text and a picture), at the default 1600 x 1200:
//   ShowOnly           the headless run alone, no output (the ceiling)
//   FramesToRgb        and each frame turned into 320 x 200 RGB, as sent to ffmpeg
//   NoVideoEncoding    and both pipes into ffmpeg, which enlarges the frames and drops them
//   Mp4                the default recording: H.264 (veryfast, crf 18) and AAC in .mp4
//   Lossless           --lossless: H.264 RGB at quantiser 0 and FLAC in .mkv
// ffmpeg runs beside the show on its own threads, so the wall time is the measure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demovt/ResidentPlayer.h"
#include "host/headless/HeadlessRunner.h"
#include "host/core/Options.h"
#include "host/core/Session.h"
#include "host/headless/VideoRecorder.h"
#include "machine/Keyboard.h"
#include "machine/VgaCard.h"
#include "show/MainBlock.h"

namespace {

constexpr uint64_t StretchFrames = 700;
constexpr double KeyAtSeconds = 3;

enum Mode { ShowOnly, FramesToRgb, NoVideoEncoding, Mp4, Lossless };

// One recording of the stretch; false, with the reason, when it failed.
bool RecordStretch(Mode mode, const std::string& path, std::string& error) {
    Options options;
    options.headless = true;
    options.dataDir = DEMO_DATA_DIR;
    Session session(options);
    if (!session.Boot(error)) return false;
    Machine& machine = session.machine();
    machine.keyboard().PressAt(FromSeconds(KeyAtSeconds), ScheduledKeyScanCode, ScheduledKeyAscii);
    VideoRecorder recorder;
    const bool piping = mode >= NoVideoEncoding;
    if (piping) {
        RecordingSettings settings;
        settings.discard = mode == NoVideoEncoding;
        settings.lossless = mode == Lossless;
        if (!recorder.Start(path, settings, error)) return false;
        session.player()->SetSoundSink(
            [&](std::span<const StereoFrame> samples, ClockTime heardAt) { recorder.AddAudio(heardAt, samples); });
    }
    std::vector<uint8_t> rgb(320 * 200 * 3);
    machine.vga().AddDisplayObserver([&](const DisplayFrame& frame) {
        if (mode == FramesToRgb) FrameToRgb(frame, rgb.data());
        if (piping) recorder.AddFrame(frame);
        if (frame.number + 1 >= StretchFrames || recorder.Failed()) machine.RequestStop(0);
    });
    session.Run(ShowProgram);
    benchmark::DoNotOptimize(rgb.data());
    const bool recorded = !piping || (recorder.Finish(error) && recorder.Commit(error));
    session.Finish();
    return recorded;
}

void RecordingThroughput(benchmark::State& state) {
    const Mode mode = Mode(state.range(0));
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("demo-bench-" + std::to_string(::getpid()) + (mode == Lossless ? ".mkv" : ".mp4")))
                                 .string();
    double showSeconds = 0;
    for (auto _ : state) {
        std::string error;
        if (!RecordStretch(mode, path, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        showSeconds += ToSeconds(ClockTime(StretchFrames) * FrameDuration);
    }
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) {
        state.counters["file_MB"] = double(std::filesystem::file_size(path, ignored)) / 1e6;
        std::filesystem::remove(path, ignored);
    }
    state.counters["x_real_time"] = benchmark::Counter(showSeconds, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(RecordingThroughput)
    ->ArgName("mode")
    ->Arg(ShowOnly)
    ->Arg(FramesToRgb)
    ->Arg(NoVideoEncoding)
    ->Arg(Mp4)
    ->Arg(Lossless)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
