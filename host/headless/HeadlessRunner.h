#pragma once
// The headless front end: the program on the virtual clock, as fast as the host can go, the
// same to the byte in every run. It runs a session (keys, --max-frames), writes what the
// options ask for (host/headless/HeadlessOutputs.h) and returns the program's exit code. While
// it writes a video or frames, a progress line on stderr gives the share of the frames the run
// will take, counted by a silent run of the same show first.
#include <functional>

#include "host/core/Options.h"

int RunHeadless(const Options& options, const std::function<void()>& program);
