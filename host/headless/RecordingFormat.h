#pragma once
// What a recording is, as ffmpeg is told it: the raw 320 x 200 RGB picture on its descriptor 3
// at the exact rate of the card (25175000 / 359200 frames a second), the raw 48 kHz 16-bit
// stereo sound on 4, and the codecs and container the output's extension asks for. The output is
// named "file:NAME", so that no character of the name can become an option or a protocol.
//
// Size: ffmpeg enlarges each frame by nearest neighbour; at the default 1600 x 1200 every
// source pixel is a 5 x 6 block, 4:3 with square pixels and no blur. Other sizes get what the
// window does (host/core/PictureFit.h): the picture at 4:3 as large as fits, enlarged by whole
// blocks, then one smooth step to its size, with black bars around it.
#include <string>
#include <vector>

#include "machine/Clock.h"
#include "machine/VgaCard.h"

struct RecordingSettings {
    int width = 1600, height = 1200;  // even
    // Video that decodes to exactly the RGB sent (H.264 in RGB, lossless) and lossless sound.
    bool lossless = false;
    // For measuring: ffmpeg takes and scales everything but encodes and writes nothing.
    bool discard = false;
};

constexpr int RecordingFrameRateNumerator = 25'175'000;  // the dot clock
constexpr int RecordingFrameRateDenominator = DotsPerLine * LinesPerFrame;

// ffmpeg's arguments (without the program name) for a recording asked for as `name` (whose
// extension chooses the container) and written into `file` (its temporary name).
std::vector<std::string> FfmpegArguments(const std::string& name, const std::string& file,
                                         const RecordingSettings& settings);
// The filter that takes 320 x 200 to the video's size.
std::string ScaleFilter(int width, int height);
// Why the settings cannot be recorded to `path` (empty: they can).
std::string UnsuitableRecording(const std::string& path, const RecordingSettings& settings);
