#pragma once
// The command line of `demo`. Every option the program has is declared here and described by
// --help; each front end reads the fields it acts on.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Options {
    bool headless = false;            // --headless: run on the virtual clock, no window
    std::string dataDir;              // --dir DIR: the show's current directory (empty: the default)
    std::optional<uint32_t> heapBytes;   // --heap BYTES (none: the machine's default)
    bool noPlayer = false;            // --no-player: leave the resident player out
    std::string musicFile;            // --music FILE: the module the resident player plays
    std::string cueFile;              // --cue FILE: the cue sheet that goes with it
    std::vector<uint64_t> keyAtFrames;   // --key-at-frame N (may repeat)
    std::vector<double> keyAtSeconds;    // --key-at SECONDS (may repeat)
    std::optional<uint64_t> maxFrames;   // --max-frames N
    std::string framesDir;            // --frames DIR: every displayed frame as a PNG
    std::string wavFile;              // --wav FILE: the sound as a WAV file (headless)
    std::string recordFile;           // --record FILE: a video of the run
    int recordWidth = 1600;           // --record-size WIDTHxHEIGHT: the video's size
    int recordHeight = 1200;
    bool recordSizeGiven = false;
    bool lossless = false;            // --lossless: video and sound that decode to what was sent
    bool fullscreen = false;          // --fullscreen
    int windowWidth = 0;              // --window WIDTHxHEIGHT
    int windowHeight = 0;
    bool help = false;                // --help
};

// Fills `options` from the arguments (without the program name). False, with a one-line
// `error`, when an option is unknown, lacks its value or has a value that does not parse.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error);

// The limits of --record-size: even sides (4:2:0 video halves both), no larger than 8K.
constexpr int MinRecordSide = 16;
constexpr int MaxRecordWidth = 7680;
constexpr int MaxRecordHeight = 4320;

// The text that --help prints.
std::string OptionsHelp();
