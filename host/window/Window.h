#pragma once
// The window front end: the show on the wall clock, with its picture in a window and its music
// on the audio device.
//
// Threads. SDL's main thread owns the window: it waits for events, takes the newest frame from
// the machine and presents it. The session (the machine with the show and the player's
// interrupts) runs on a thread of its own with the window as its front end: it sleeps in the
// pacer, hands over frames through a mailbox and takes keys and the stop request at each pacer
// call. The audio callback reads the ring and nothing else.
#include <functional>

#include "host/core/Options.h"

// Runs the show in a window; returns the exit code: the show's own, 0 when the window is
// closed, 130 for Ctrl+C (143 for SIGTERM), 2 when there is no display.
int RunWindow(const Options& options, const std::function<void()>& program);
