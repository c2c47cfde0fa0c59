#pragma once
// What the page (web/page/demo.js) gives the wasm front end: its clock, its sleep, and where the
// picture, the sound and the text go.
#include <cstddef>
#include <cstdint>

#define DEMO_PAGE_IMPORT(name) __attribute__((import_module("page"), import_name(#name)))

extern "C" {
// The pacing clock in milliseconds: the audio context's clock while sound plays, else the
// page's performance clock.
DEMO_PAGE_IMPORT(clock_ms) double PageClockMs();
// The one pause point of the machine: the page unwinds the program's stack (Asyncify), runs
// its event loop for `milliseconds` (less when a key comes) and rewinds it to return here.
DEMO_PAGE_IMPORT(sleep_ms) void PageSleep(double milliseconds);
// The display took a new frame (the page draws the newest one at its next refresh).
DEMO_PAGE_IMPORT(frame_taken) void PageFrameTaken(double number, int captured);
// The machine has caught up with its start (#t=SECONDS) and plays on in real time from here.
DEMO_PAGE_IMPORT(real_time) void PageRealTime(double machineSeconds);
// Sound for the worklet: `count` stereo frames of 16-bit samples, to be heard at `heardAtMs` on
// the pacing clock.
DEMO_PAGE_IMPORT(audio) void PageAudio(const int16_t* samples, size_t count, double heardAtMs);
// The program's console output (DOS), as text mode shows it.
DEMO_PAGE_IMPORT(console) void PageConsole(const char* text, size_t length);
// The program has ended with `exitCode` in the middle of its run (DOS function 4Ch, a stop
// request): the page drops the program's stack. Does not return.
[[noreturn]] DEMO_PAGE_IMPORT(program_exit) void PageProgramExit(int exitCode);
// A fault of the host code (what a std::exception would have reported). Does not return.
[[noreturn]] DEMO_PAGE_IMPORT(fault) void PageFault(const char* text, size_t length);
}
