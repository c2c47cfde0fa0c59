#pragma once
// The window front end: the show on the wall clock, with its picture in a window and its music
// on the audio device.
//
// Threads. SDL's main thread owns the window: it waits for events, takes the newest frame from
// the machine and presents it. The machine (with the show and the player's interrupts) runs on
// a thread of its own and sleeps in the pacer; it hands over frames through a mailbox and
// receives keys and the stop request through the pacer's host work. The audio callback reads
// the ring and nothing else.
//
// Usage: the session supplies `run`, which boots the machine, loads the player onto the window's
// audio ring (it outlives the run, so the device never reads a ring that is gone), calls
// `attach` before the program starts, runs the show and returns its exit code:
//     return RunWindow(options, [&](AudioRing& ring, const WindowAttach& attach) {
//         ... attach({machine, &player}); return machine.RunProgram(ShowProgram); });
#include <functional>

#include "host/Options.h"

class Machine;
class AudioRing;
class ResidentPlayer;

// What the window hooks into, on the machine thread, before the program runs.
struct WindowedMachine {
    Machine& machine;
    ResidentPlayer* player = nullptr;  // its render lead is set from the audio device's buffering
};
using WindowAttach = std::function<void(const WindowedMachine&)>;
using WindowedRun = std::function<int(AudioRing& ring, const WindowAttach& attach)>;

// Runs the show in a window; returns the exit code: the show's own, 0 when the window is
// closed, 130 for Ctrl+C (143 for SIGTERM), 2 when there is no display.
int RunWindow(const Options& options, const WindowedRun& run);

