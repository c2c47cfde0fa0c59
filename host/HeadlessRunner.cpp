#include "host/HeadlessRunner.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/PngWriter.h"
#include "host/Session.h"
#include "machine/Keyboard.h"
#include "machine/VgaCard.h"

namespace {
constexpr int StopFailedExitCode = 1;
}

int RunHeadless(const Options& options, const std::function<void()>& program) {
    if (!options.recordFile.empty()) std::fprintf(stderr, "demo: --record is not available headless yet; ignored\n");
    if (!options.framesDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.framesDir, error);
        if (error) {
            std::fprintf(stderr, "demo: %s: %s\n", options.framesDir.c_str(), error.message().c_str());
            return StopFailedExitCode;
        }
    }
    Session session(options);
    std::string error;
    if (!session.Boot(error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 1;
    }
    Machine& machine = session.machine();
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
        if (options.maxFrames && frame.number + 1 >= *options.maxFrames) {
            cut = true;
            machine.RequestStop(0);
        }
    });

    int exitCode = session.Run(program);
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
