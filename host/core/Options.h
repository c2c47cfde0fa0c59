#pragma once
// The command line of `demo`: one table of options (OptionTable) drives parsing, --help and the
// check that each option suits the mode it is given in; each front end reads the fields it acts
// on.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Options {
    bool headless = false;  // --headless: run on the virtual clock, no window
    std::string dataDir;  // --dir DIR: the show's current directory (empty: the default)
    std::optional<uint32_t> heapBytes;  // --heap BYTES (none: the machine's default)
    bool noPlayer = false;  // --no-player: leave the resident player out
    std::string musicFile;  // --music FILE: the module the resident player plays
    std::string cueFile;  // --cue FILE: the cue sheet that goes with it
    std::vector<uint64_t> keyAtFrames;  // --key-at-frame N (may repeat)
    std::vector<double> keyAtSeconds;  // --key-at SECONDS (may repeat)
    std::optional<uint64_t> maxFrames;  // --max-frames N
    double startSeconds = 0;  // --start SECONDS: caught up to silently, then shown and heard
    std::string framesDir;  // --frames DIR: every displayed frame as a PNG
    std::string wavFile;  // --wav FILE: the sound as a WAV file
    std::string recordFile;  // --record FILE: a video of the run
    int recordWidth = 1600;  // --record-size WIDTHxHEIGHT: the video's size
    int recordHeight = 1200;
    bool lossless = false;  // --lossless: video and sound that decode to what was sent
    bool fullscreen = false;  // --fullscreen
    int windowWidth = 0;  // --window WIDTHxHEIGHT
    int windowHeight = 0;
    bool help = false;  // --help
    std::vector<std::string> given;  // the options given, each once, in their order
};

// Where an option applies: in both front ends, or in one only (refused in the other).
enum class OptionMode { Both, Headless, Window };

struct OptionSpec {
    const char* name;  // "--dir"
    const char* value;  // what follows it in --help ("DIR"); nullptr: a switch
    OptionMode mode;
    const char* help;  // its lines in --help; "\n" starts another
    // Takes the value (empty for a switch) into `options`; false, with one line, when it does not
    // parse or lies outside its range.
    bool (*take)(const std::string& value, Options& options, std::string& error);
};

const std::vector<OptionSpec>& OptionTable();

// Fills `options` from the arguments (without the program name). False, with a one-line
// `error`, when an option is unknown, lacks its value or has a value that does not parse.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error);
// False, with one line, when an option given does not apply to the mode chosen (--frames in the
// window, --window headless) or needs another that is missing (--lossless without --record).
bool CheckOptionsForMode(const Options& options, std::string& error);

// The limits of --record-size: even sides (4:2:0 video halves both), no larger than 8K.
constexpr int MinRecordSide = 16;
constexpr int MaxRecordWidth = 7680;
constexpr int MaxRecordHeight = 4320;
// The latest time a key can be pressed at (--key-at), about 31 years of the show's clock.
constexpr double MaxKeySeconds = 1e9;

// The text that --help prints.
std::string OptionsHelp();
