#pragma once
// The progress line of a headless run that writes a video or frames: frames done, the share of
// the show, and the speed as a multiple of real time. On a terminal the line is rewritten in
// place ("\r") a few times a second and left standing at the end; in a log (stderr not a
// terminal) it is a plain line now and then, so the log stays readable.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// "1234/8545 frames (14%), 3.2x real time". `framesTotal` 0: not known, no share; a speed only
// once some time has passed.
std::string ProgressLine(uint64_t framesDone, uint64_t framesTotal, double wallSeconds);

class ProgressReporter {
public:
    using Clock = std::chrono::steady_clock;
    ProgressReporter(std::FILE* out, bool terminal, uint64_t framesTotal);

    void Frame(uint64_t framesDone);
    // Said after the figures while it is set ("waits on state byte 5 (it holds 0)"); empty: none.
    void SetNote(std::string note) { note_ = std::move(note); }
    // After the run: on a terminal the last line is finished (success) or wiped so that an error
    // line takes its place; a log that has shown a line gets the last one (success).
    void End(bool success);

private:
    void Print(uint64_t framesDone);

    std::FILE* out_;
    bool terminal_;
    uint64_t total_;
    uint64_t done_ = 0;
    Clock::time_point start_, next_;
    bool shown_ = false;
    std::string note_;
};
