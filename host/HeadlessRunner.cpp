#include "host/HeadlessRunner.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "demovt/ResidentPlayer.h"
#include "host/PartialFile.h"
#include "host/PngWriter.h"
#include "host/RecordingProgress.h"
#include "host/Session.h"
#include "host/StalledShow.h"
#include "host/VideoRecorder.h"
#include "host/WavWriter.h"
#include "machine/Keyboard.h"
#include "machine/VgaCard.h"

namespace {
constexpr int StopFailedExitCode = 1;

void PressScheduledKeys(Machine& machine, const Options& options) {
    for (uint64_t frame : options.keyAtFrames) {
        machine.keyboard().PressAt(ClockTime(frame) * FrameDuration, HeadlessKeyScanCode, HeadlessKeyAscii);
    }
    for (double seconds : options.keyAtSeconds) {
        machine.keyboard().PressAt(FromSeconds(seconds), HeadlessKeyScanCode, HeadlessKeyAscii);
    }
}

// Stops the run when the display takes frame `maxFrames` (--max-frames): true when the frame is
// past the limit and must be left out.
bool PastFrameLimit(Machine& machine, const Options& options, uint64_t frameNumber) {
    if (!options.maxFrames || frameNumber < *options.maxFrames) return false;
    machine.RequestStop(0);
    return true;
}

// Stops the run once the last frame --max-frames allows has been taken: true when it was.
bool StopAtLastAllowedFrame(Machine& machine, const Options& options, uint64_t frameNumber) {
    if (!options.maxFrames || frameNumber + 1 < *options.maxFrames) return false;
    machine.RequestStop(0);
    return true;
}

// How many frames the run will display: the same run, with its keys and frame limit, on a
// machine of its own with no output and its console dropped. The run is the same to the byte
// every time, so the count is exact; it takes a small part of the recording's time. Nothing
// when the player cannot be loaded (the real run then says why).
std::optional<uint64_t> CountDisplayedFrames(const Options& options, const std::function<void()>& program) {
    Options quiet = options;
    quiet.framesDir.clear();
    quiet.wavFile.clear();
    quiet.recordFile.clear();
    MachineConfig config = SessionConfig(quiet);
    config.consoleOutput = [](const std::string&) {};
    Session session(quiet, config);
    std::string error;
    if (!session.Boot(error)) return std::nullopt;
    Machine& machine = session.machine();
    PressScheduledKeys(machine, quiet);
    uint64_t frames = 0;
    StalledShow stalled(quiet);
    machine.vga().AddDisplayObserver([&](const DisplayFrame& frame) {
        if (PastFrameLimit(machine, quiet, frame.number) || stalled.Check(machine, session.player()->player())) return;
        ++frames;
        StopAtLastAllowedFrame(machine, quiet, frame.number);
    });
    session.Run(program);
    return frames;
}

}  // namespace

int RunHeadless(const Options& options, const std::function<void()>& program) {
    if (!options.framesDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.framesDir, error);
        if (error) {
            std::fprintf(stderr, "demo: cannot write %s: %s\n", options.framesDir.c_str(), error.message().c_str());
            return StopFailedExitCode;
        }
        // The folder may exist and still refuse files: say so before the run.
        PartialFile probe;
        std::string why;
        if (!probe.Create((std::filesystem::path(options.framesDir) / "00000.png").string(), why)) {
            std::fprintf(stderr, "demo: cannot write %s: %s\n", options.framesDir.c_str(),
                         why.substr(why.rfind(": ") + 2).c_str());
            return StopFailedExitCode;
        }
    }
    // With --record the runner takes the player's sound itself, for the video and for --wav.
    // Both outputs are opened before anything runs, so that a name that cannot be written is
    // said at once.
    const bool recording = !options.recordFile.empty();
    std::string error;
    VideoRecorder recorder;
    WavWriter wav;
    std::vector<StereoFrame> unheard;  // the samples of the tick being rendered
    if (recording) {
        if (!options.wavFile.empty() && !wav.Open(options.wavFile, error)) {
            std::fprintf(stderr, "demo: %s\n", error.c_str());
            return 1;
        }
        RecordingSettings settings;
        settings.width = options.recordWidth;
        settings.height = options.recordHeight;
        settings.lossless = options.lossless;
        if (!recorder.Start(options.recordFile, settings, error)) {
            std::fprintf(stderr, "demo: %s\n", error.c_str());
            return 1;
        }
    }
    const bool showProgress = recording || !options.framesDir.empty();
    const std::optional<uint64_t> totalFrames = showProgress ? CountDisplayedFrames(options, program) : std::nullopt;

    Options sessionOptions = options;
    if (recording) sessionOptions.wavFile.clear();
    Session session(sessionOptions);
    if (!session.Boot(error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 1;
    }
    Machine& machine = session.machine();
    if (recording) {
        if (ResidentPlayer* player = session.player()->player()) {
            // Each tick's sound is placed at the time it is heard, which the player tells right
            // after handing over the samples. The machine's time then may be later: the timer's
            // interrupt waits for the program's current operation to end.
            player->SetAudioSink([&](AudioRing& ring) {
                StereoFrame frames[4096];
                while (size_t count = ring.Read(frames, std::size(frames))) {
                    unheard.insert(unheard.end(), frames, frames + count);
                    wav.Write(frames, count);
                }
                if (wav.Failed()) machine.RequestStop(StopFailedExitCode);  // no use recording on
            });
            player->SetTickListener([&](const HeardTick& tick) {
                recorder.AddAudio(tick.heardAt, unheard.data(), unheard.size());
                unheard.clear();
                if (recorder.Failed()) machine.RequestStop(StopFailedExitCode);
            });
        }
    }
    PressScheduledKeys(machine, options);

    std::optional<ProgressReporter> progress;
    if (showProgress) progress.emplace(stderr, ::isatty(STDERR_FILENO) == 1, totalFrames.value_or(0));
    bool cut = false;
    uint64_t framesTaken = 0;
    std::string frameError;
    StalledShow stalled(options);
    machine.vga().AddDisplayObserver([&](const DisplayFrame& frame) {
        if (PastFrameLimit(machine, options, frame.number)) {
            cut = true;
            return;
        }
        if (stalled.Check(machine, session.player()->player())) return;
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
        ++framesTaken;
        if (progress) progress->SetNote(StalledShow::Awaited(machine, session.player()->player()));
        if (progress) progress->Frame(framesTaken);
        if (StopAtLastAllowedFrame(machine, options, frame.number)) cut = true;
    });

    int exitCode = session.Run(program);
    ReportFileFailure(machine, exitCode);
    if (recording) {
        // Both outputs whole, or neither under its name.
        std::string wavError;
        const bool recorded = recorder.Finish(frameError);
        if (!wav.Finish(wavError) && recorded) frameError = wavError;
        if (frameError.empty() && recorder.Commit(frameError)) wav.Commit(frameError);
    }
    std::string finishError;
    const bool finished = session.Finish(finishError);  // the rest of --wav, when not recording
    if (progress) progress->End(frameError.empty() && finished);
    if (stalled.Stopped() && frameError.empty()) frameError = stalled.Message();
    if (!frameError.empty()) {
        std::fprintf(stderr, "demo: %s\n", frameError.c_str());
        exitCode = StopFailedExitCode;
    } else if (cut && finished) {
        std::fprintf(stderr, "demo: run cut after %" PRIu64 " frames (--max-frames)\n", *options.maxFrames);
    }
    if (!finished) {
        std::fprintf(stderr, "demo: %s\n", finishError.c_str());
        if (exitCode == 0) exitCode = 1;
    }
    return exitCode;
}
