#include "host/headless/HeadlessRunner.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "host/core/Session.h"
#include "host/headless/HeadlessFrontEnd.h"
#include "host/headless/HeadlessOutputs.h"
#include "host/headless/RecordingProgress.h"
#include "machine/ShowInputs.h"

namespace {

// How long DOS waits for a program to open a FIFO of the show's folder for writing: far longer
// than any program that feeds one takes to start, short enough that a forgotten one is said.
constexpr double FifoWaitSeconds = 10;

// What the run will show: the same run, with its keys and frame limit, on a machine of its own
// with no output and its console dropped, on the inputs it reads and keeps for the real run.
// The run is the same to the byte every time, so the count is exact.
struct Count {
    bool booted = false;
    std::string error;  // why the player could not be loaded
    uint64_t frames = 0;
    int exitCode = 0;
    std::string endedBeforeStart;  // the line that says so, when the show ended before --start
};

Count CountDisplayedFrames(const Options& options, MachineConfig config, const std::function<void()>& program) {
    config.consoleOutput = [](const std::string&) {};
    Session session(options, config);
    Count count;
    count.booted = session.Boot(count.error);
    if (!count.booted) return count;
    StalledShow stalled(options);
    HeadlessFrontEnd silent(nullptr, nullptr, &stalled);
    count.exitCode = session.Run(silent, program);
    count.frames = session.FramesShown();
    if (session.EndedBeforeStart()) count.endedBeforeStart = session.EndedBeforeStartLine();
    return count;
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    return HeadlessFrontEnd::StopFailedExitCode;
}

}  // namespace

int RunHeadless(const Options& options, const std::function<void()>& program) {
    std::string error;
    std::error_code failed;
    const bool framesFolderWasThere = !options.framesDir.empty() && std::filesystem::exists(options.framesDir, failed);
    HeadlessOutputs outputs;
    if (!outputs.Open(options, error)) return Fail(error);
    MachineConfig config = SessionConfig(options);
    const bool anyOutput = outputs.Writing() || outputs.TakesSound();
    config.inputs = std::make_shared<ShowInputs>(true, FifoWaitSeconds);  // a forgotten FIFO is said
    std::optional<ProgressReporter> progress;
    if (anyOutput) {
        // Counted first, so that the progress line has its total and a run with nothing to
        // write is refused before it writes anything; the run then reads what the count read.
        const Count count = CountDisplayedFrames(options, config, program);
        if (!count.booted) return Fail(count.error);
        if (count.frames == 0 && count.exitCode == 0) {
            if (!options.framesDir.empty() && !framesFolderWasThere)
                std::filesystem::remove(options.framesDir, failed);  // made by this run, and empty
            return Fail((count.endedBeforeStart.empty() ? std::string("the show shows no frame") : count.endedBeforeStart) +
                        ": nothing to write");
        }
        config.inputs->Replay();
        outputs.FramesToCome(uint64_t(StartTime(options) / FrameDuration) + count.frames);
        if (outputs.Writing()) progress.emplace(stderr, ::isatty(STDERR_FILENO) == 1, count.frames);
    }
    Session session(options, config);
    if (!session.Boot(error)) return Fail(error);
    StalledShow stalled(options);
    HeadlessFrontEnd frontEnd(&outputs, progress ? &*progress : nullptr, &stalled);
    int exitCode = session.Run(frontEnd, program);
    session.Finish();
    const bool written = outputs.Finish(error);
    // The progress line goes first: whatever went wrong is the run's last word.
    if (progress) progress->End(written && exitCode == 0 && !stalled.Stopped() && !session.EndedBeforeStart());
    ReportFileFailure(session.machine(), exitCode);
    if (!written) return Fail(error);
    if (stalled.Stopped()) return Fail(stalled.Message());
    exitCode = session.ReportEndedBeforeStart(exitCode);
    if (session.Cut()) {
        std::fprintf(stderr, "demo: run cut after %" PRIu64 " %s (--max-frames)\n", *options.maxFrames,
                     *options.maxFrames == 1 ? "frame" : "frames");
    }
    return exitCode;
}
