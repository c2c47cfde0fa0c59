#include "host/headless/HeadlessRunner.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "host/core/Session.h"
#include "host/headless/HeadlessFrontEnd.h"
#include "host/headless/HeadlessOutputs.h"
#include "host/headless/RecordingProgress.h"

namespace {

// How many frames the run will display: the same run, with its keys and frame limit, on a
// machine of its own with no output and its console dropped. The run is the same to the byte
// every time, so the count is exact; it takes a small part of the recording's time. Nothing
// when the player cannot be loaded (the real run then says why).
std::optional<uint64_t> CountDisplayedFrames(const Options& options, const std::function<void()>& program) {
    MachineConfig config = SessionConfig(options);
    config.consoleOutput = [](const std::string&) {};
    Session session(options, config);
    std::string error;
    if (!session.Boot(error)) return std::nullopt;
    StalledShow stalled(options);
    HeadlessFrontEnd silent(nullptr, nullptr, &stalled);
    session.Run(silent, program);
    return session.FramesShown();
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    return HeadlessFrontEnd::StopFailedExitCode;
}

}  // namespace

int RunHeadless(const Options& options, const std::function<void()>& program) {
    std::string error;
    HeadlessOutputs outputs;
    if (!outputs.Open(options, error)) return Fail(error);
    std::optional<ProgressReporter> progress;
    if (outputs.Writing()) {
        const std::optional<uint64_t> total = CountDisplayedFrames(options, program);
        progress.emplace(stderr, ::isatty(STDERR_FILENO) == 1, total.value_or(0));
    }
    Session session(options);
    if (!session.Boot(error)) return Fail(error);
    StalledShow stalled(options);
    HeadlessFrontEnd frontEnd(&outputs, progress ? &*progress : nullptr, &stalled);
    int exitCode = session.Run(frontEnd, program);
    ReportFileFailure(session.machine(), exitCode);
    session.Finish();
    const bool written = outputs.Finish(error);
    if (progress) progress->End(written);
    if (!written) return Fail(error);
    if (stalled.Stopped()) return Fail(stalled.Message());
    if (session.Cut()) {
        std::fprintf(stderr, "demo: run cut after %" PRIu64 " %s (--max-frames)\n", *options.maxFrames,
                     *options.maxFrames == 1 ? "frame" : "frames");
    }
    return exitCode;
}
