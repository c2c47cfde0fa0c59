#include "host/headless/RecordingProgress.h"

#include <algorithm>
#include <cinttypes>

#include "machine/Clock.h"
#include "machine/VgaCard.h"

namespace {
// On a terminal: often enough to look alive, rarely enough to cost nothing.
constexpr auto TerminalInterval = std::chrono::milliseconds(250);
// In a log: one line for every ten seconds of work.
constexpr auto LogInterval = std::chrono::seconds(10);
}  // namespace

std::string ProgressLine(uint64_t framesDone, uint64_t framesTotal, double wallSeconds) {
    char text[128];
    const int length = framesTotal > 0 ? std::snprintf(text, sizeof text, "%" PRIu64 "/%" PRIu64 " %s", framesDone,
                                                       framesTotal, framesTotal == 1 ? "frame" : "frames")
                                       : std::snprintf(text, sizeof text, "%" PRIu64 " %s", framesDone,
                                                       framesDone == 1 ? "frame" : "frames");
    std::string line(text, size_t(length));
    if (framesTotal > 0) {
        // Whole percent, rounded down: 100 % only when the last frame is done.
        const uint64_t percent = std::min<uint64_t>(framesDone, framesTotal) * 100 / framesTotal;
        line += " (" + std::to_string(percent) + "%)";
    }
    if (wallSeconds > 0 && framesDone > 0) {
        const double showSeconds = double(framesDone) * double(FrameDuration) / double(ClockUnitsPerSecond);
        std::snprintf(text, sizeof text, ", %.1fx real time", showSeconds / wallSeconds);
        line += text;
    }
    return line;
}

ProgressReporter::ProgressReporter(std::FILE* out, bool terminal, uint64_t framesTotal)
    : out_(out),
      terminal_(terminal),
      total_(framesTotal),
      start_(Clock::now()),
      next_(start_ + (terminal ? TerminalInterval : LogInterval)) {}

void ProgressReporter::Print(uint64_t framesDone) {
    const double wall = std::chrono::duration<double>(Clock::now() - start_).count();
    const std::string line = "demo: " + ProgressLine(framesDone, total_, wall) + (note_.empty() ? "" : "; the show " + note_);
    if (terminal_) {
        std::fprintf(out_, "\r%s\033[K", line.c_str());
    } else {
        std::fprintf(out_, "%s\n", line.c_str());
    }
    std::fflush(out_);
    shown_ = true;
}

void ProgressReporter::Frame(uint64_t framesDone) {
    done_ = framesDone;
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    next_ = now + (terminal_ ? TerminalInterval : LogInterval);
    Print(framesDone);
}

void ProgressReporter::End(bool success) {
    note_.clear();  // a run that has ended waits on nothing
    if (!terminal_) {
        // A log that shows the run's progress ends with where it ended, not at its last tenth.
        if (success && shown_) Print(done_);
        return;
    }
    if (success) {
        Print(done_);
        std::fputc('\n', out_);
    } else if (shown_) {
        std::fputs("\r\033[K", out_);
    }
    std::fflush(out_);
}
