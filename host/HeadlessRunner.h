#pragma once
// The headless front end: the program on the virtual clock, as fast as the host can go, the
// same to the byte in every run. It boots a session, presses the keys of --key-at-frame and
// --key-at (the space bar), writes every displayed frame to --frames DIR as 00000.png onwards,
// records the run with its sound as a video with --record FILE (through ffmpeg, at
// --record-size, --lossless), stops the run after --max-frames frames, and returns the program's
// exit code. While it writes a video or frames, a progress line on stderr gives the share of the
// frames the run will take, counted by a silent run of the same show first. Outputs take their
// names only when whole (host/PartialFile.h).
#include <functional>

#include "host/Options.h"

// A key press "at frame N" happens when the display takes frame N.
constexpr uint8_t HeadlessKeyScanCode = 0x39;  // the space bar
constexpr uint8_t HeadlessKeyAscii = ' ';

int RunHeadless(const Options& options, const std::function<void()>& program);
