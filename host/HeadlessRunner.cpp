#include "host/HeadlessRunner.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "demovt/ResidentPlayer.h"
#include "host/PngWriter.h"
#include "host/Session.h"
#include "host/VideoRecorder.h"
#include "host/WavWriter.h"
#include "machine/Keyboard.h"
#include "machine/VgaCard.h"

namespace {
constexpr int StopFailedExitCode = 1;
}

int RunHeadless(const Options& options, const std::function<void()>& program) {
    if (!options.framesDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.framesDir, error);
        if (error) {
            std::fprintf(stderr, "demo: %s: %s\n", options.framesDir.c_str(), error.message().c_str());
            return StopFailedExitCode;
        }
    }
    // With --record the runner takes the player's sound itself, for the video and for --wav.
    const bool recording = !options.recordFile.empty();
    Options sessionOptions = options;
    if (recording) sessionOptions.wavFile.clear();
    Session session(sessionOptions);
    std::string error;
    if (!session.Boot(error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 1;
    }
    Machine& machine = session.machine();
    VideoRecorder recorder;
    WavWriter wav;
    if (recording) {
        if (!options.wavFile.empty() && !wav.Open(options.wavFile, error)) {
            std::fprintf(stderr, "demo: %s\n", error.c_str());
            return 1;
        }
        if (!recorder.Start(options.recordFile, error)) {
            std::fprintf(stderr, "demo: %s\n", error.c_str());
            return 1;
        }
        if (ResidentPlayer* player = session.player()->player()) {
            // Headless the player renders each tick when it is heard: now.
            player->SetAudioSink([&](AudioRing& ring) {
                StereoFrame frames[4096];
                const ClockTime heardAt = machine.Now();
                size_t taken = 0;
                while (size_t count = ring.Read(frames, std::size(frames))) {
                    recorder.AddAudio(heardAt + ClockTime(taken) * ClockUnitsPerSample, frames, count);
                    wav.Write(frames, count);
                    taken += count;
                }
                if (recorder.Failed()) machine.RequestStop(StopFailedExitCode);
            });
        }
    }
    for (uint64_t frame : options.keyAtFrames) {
        machine.keyboard().PressAt(ClockTime(frame) * FrameDuration, HeadlessKeyScanCode, HeadlessKeyAscii);
    }
    for (double seconds : options.keyAtSeconds) {
        machine.keyboard().PressAt(FromSeconds(seconds), HeadlessKeyScanCode, HeadlessKeyAscii);
    }

    bool cut = false;
    std::string frameError;
    machine.vga().AddDisplayObserver([&](const DisplayFrame& frame) {
        if (options.maxFrames && frame.number >= *options.maxFrames) {
            cut = true;
            machine.RequestStop(0);
            return;
        }
        if (!options.framesDir.empty() && frameError.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "%05" PRIu64 ".png", frame.number);
            if (!WriteFramePng(frame, (std::filesystem::path(options.framesDir) / name).string(), frameError)) {
                machine.RequestStop(StopFailedExitCode);
            }
        }
        if (recording) {
            recorder.AddFrame(frame);
            if (recorder.Failed()) machine.RequestStop(StopFailedExitCode);
        }
        if (options.maxFrames && frame.number + 1 >= *options.maxFrames) {
            cut = true;
            machine.RequestStop(0);
        }
    });

    int exitCode = session.Run(program);
    if (recording) {
        std::string wavError;
        const bool recorded = recorder.Finish(frameError);
        if (!wav.Close(wavError) && recorded) frameError = wavError;
    }
    if (!frameError.empty()) {
        std::fprintf(stderr, "demo: %s\n", frameError.c_str());
        exitCode = StopFailedExitCode;
    } else if (cut) {
        std::fprintf(stderr, "demo: run cut after %" PRIu64 " frames (--max-frames)\n", *options.maxFrames);
    }
    if (!session.Finish(error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        if (exitCode == 0) exitCode = 1;
    }
    return exitCode;
}
