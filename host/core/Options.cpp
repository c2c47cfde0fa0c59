/*
 * Turns the command line into an Options struct, checks it against the chosen mode and prints the
 * help, all from one static table. ParseOptions looks each argument up in the table and calls that
 * entry's take function, which checks the value, stores it in a field or refuses it with a
 * one-line error. The names accepted are collected in options.given, which CheckOptionsForMode
 * later walks, so it has to run after ParseOptions. OptionsHelp formats the same table, so an
 * entry added there is parsed, checked for its mode and documented without further code.
 */
#include "host/core/Options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "machine/Clock.h"
#include "machine/VgaCard.h"

namespace {
// As linear addresses, 0xA0000 - 0x20000 = 0x80000, which is 524288 bytes; the help text of --heap
// repeats this figure by hand and must change with it.
constexpr uint64_t HeapLimitBytes = 0x80000;  // the heap lies between 2000:0000 and A000:0000
// The key time limit expressed in frames, rounded down to a whole frame, so that --key-at-frame
// reaches about as far as --key-at.
constexpr uint64_t MaxKeyFrame = uint64_t(MaxKeySeconds * double(ClockUnitsPerSecond) / double(FrameDuration));

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "12k" parses 12 but leaves ptr short of the end and fails. Empty text, leading spaces, a plus
// sign and values too large for Number fail too, as does a minus sign when Number is unsigned.
template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Splits at the first lower-case x: "1280x800" gives 1280 and 800, while "1280x" and "1280x800x2"
// fail because the second part is not a whole number. The sides are signed and "-5" would parse,
// hence the test for values above zero.
bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return ParseNumber(text.substr(0, x), width) && ParseNumber(text.substr(x + 1), height) && width > 0 && height > 0;
}

// Always returns false, so that a caller can set the error and fail in a single return statement.
bool Refuse(std::string& error, const std::string& line) {
    error = line;
    return false;
}

// An empty name is refused because an empty string in these fields means that the option was not
// given; ParseOptions tests recordFile that way.
bool TakeName(const std::string& value, std::string& field, const char* option, const char* what, std::string& error) {
    if (value.empty()) return Refuse(error, std::string(option) + " takes " + what + ", not an empty name");
    field = value;
    return true;
}

// Parses into locals, so a refused size leaves the default width and height in place. Both sides
// must be even: 1600x1200 passes, 1600x1201 does not.
bool TakeRecordSize(const std::string& text, Options& options, std::string& error) {
    int w = 0, h = 0;
    if (!ParseSize(text, w, h) || w % 2 || h % 2 || w < MinRecordSide || h < MinRecordSide || w > MaxRecordWidth ||
        h > MaxRecordHeight) {
        return Refuse(error, "--record-size takes an even WIDTHxHEIGHT from " + std::to_string(MinRecordSide) + "x" +
                                 std::to_string(MinRecordSide) + " to " + std::to_string(MaxRecordWidth) + "x" +
                                 std::to_string(MaxRecordHeight) + ", such as 1600x1200, not " + text);
    }
    options.recordWidth = w;
    options.recordHeight = h;
    return true;
}

// The range is checked on 64 bits before the value is narrowed to 32. Zero is a valid size and
// differs from leaving the option out, which keeps heapBytes without a value.
bool TakeHeap(const std::string& text, Options& options, std::string& error) {
    uint64_t bytes = 0;
    if (!ParseNumber(text, bytes) || bytes > HeapLimitBytes)
        return Refuse(error,
                      "--heap takes a number of bytes from 0 to " + std::to_string(HeapLimitBytes) + ", not " + text);
    options.heapBytes = uint32_t(bytes);
    return true;
}

// Each use appends, so repeated options add key presses in the order given, not sorted by frame.
bool TakeKeyFrame(const std::string& text, Options& options, std::string& error) {
    uint64_t frame = 0;
    if (!ParseNumber(text, frame) || frame > MaxKeyFrame)
        return Refuse(error,
                      "--key-at-frame takes a frame number from 0 to " + std::to_string(MaxKeyFrame) + ", not " + text);
    options.keyAtFrames.push_back(frame);
    return true;
}

// A machine time in seconds. Not a number, infinite or past the clock's range would mean
// another time than the one written.
bool ParseSeconds(const std::string& text, double& seconds) {
    // strtod also accepts "inf" and "nan", which isfinite turns away, and it stops at trailing
    // text, which the comparison with the end catches: "1.5" and "1e3" pass, "5s" does not. Empty
    // text never reaches strtod; it leaves end null and fails on the first test.
    char* end = nullptr;
    seconds = text.empty() ? -1 : std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(seconds) && seconds >= 0 &&
           seconds <= MaxKeySeconds;
}

bool TakeKeyTime(const std::string& text, Options& options, std::string& error) {
    double seconds = 0;
    if (!ParseSeconds(text, seconds))
        return Refuse(error, "--key-at takes a time in seconds from 0 to 1000000000, not " + text);
    options.keyAtSeconds.push_back(seconds);
    return true;
}

bool TakeStart(const std::string& text, Options& options, std::string& error) {
    if (!ParseSeconds(text, options.startSeconds))
        return Refuse(error, "--start takes a time in seconds from 0 to 1000000000, not " + text);
    return true;
}

bool TakeMaxFrames(const std::string& text, Options& options, std::string& error) {
    uint64_t frames = 0;
    // Zero is refused here, unlike in --key-at-frame, where frame 0 can be named.
    if (!ParseNumber(text, frames) || frames == 0)
        return Refuse(error, "--max-frames takes a number of frames from 1 on, not " + text);
    options.maxFrames = frames;
    return true;
}

bool TakeWindowSize(const std::string& text, Options& options, std::string& error) {
    if (!ParseSize(text, options.windowWidth, options.windowHeight))
        return Refuse(error, "--window takes WIDTHxHEIGHT, such as 1280x800, not " + text);
    return true;
}

// The order of the entries is their order in --help. The lambdas capture nothing, so they convert
// to the plain function pointer in OptionSpec. For a switch, the assignment itself yields true,
// which doubles as the success result.
const std::vector<OptionSpec> Table = {
    {"--headless", nullptr, OptionMode::Both, "run without a window on the virtual clock; exit with the show's code",
     [](const std::string&, Options& o, std::string&) { return o.headless = true; }},
    {"--dir", "DIR", OptionMode::Both,
     "the show's current directory, with 001.bmp to 012.bmp\n(default: the folder data beside the program)",
     [](const std::string& v, Options& o, std::string& e) { return TakeName(v, o.dataDir, "--dir", "a folder", e); }},
    {"--heap", "BYTES", OptionMode::Both,
     "the size of the program's heap, 0 to 524288 (default 524288: what a\n640 KiB PC leaves after DOS, the "
     "resident player and the program)",
     TakeHeap},
    {"--no-player", nullptr, OptionMode::Both,
     "do not load the resident music player (the show then stops with\n\"DEMOVT not detected!\")",
     [](const std::string&, Options& o, std::string&) { return o.noPlayer = true; }},
    {"--music", "FILE", OptionMode::Both, "the module the resident player plays (default: in the data folder)",
     [](const std::string& v, Options& o, std::string& e) { return TakeName(v, o.musicFile, "--music", "a file", e); }},
    {"--cue", "FILE", OptionMode::Both, "the cue sheet of that module (default: beside the module)",
     [](const std::string& v, Options& o, std::string& e) { return TakeName(v, o.cueFile, "--cue", "a file", e); }},
    {"--key-at-frame", "N", OptionMode::Both, "press the space bar when the display takes frame N (may repeat)",
     TakeKeyFrame},
    {"--key-at", "SECONDS", OptionMode::Both, "press the space bar at that machine time (may repeat)", TakeKeyTime},
    {"--max-frames", "N", OptionMode::Both, "stop the run once N frames have been displayed (from --start on)", TakeMaxFrames},
    {"--start", "SECONDS", OptionMode::Both,
     "start the show at that machine time: the run from the beginning,\n"
     "silent and as fast as it goes, then shown and heard from the frame on\n"
     "screen then (headless: --frames, --wav and --record hold the run from\n"
     "that frame on; the frames keep their numbers in the run)",
     TakeStart},
    {"--frames", "DIR", OptionMode::Headless,
     "every displayed frame as DIR/00000.png onwards\n(320 x 200); DIR must hold no frames yet",
     [](const std::string& v, Options& o, std::string& e) {
         return TakeName(v, o.framesDir, "--frames", "a folder", e);
     }},
    {"--wav", "FILE", OptionMode::Headless, "the player's sound as a WAV file, tick after tick\nfrom its first (with --start, from its frame); a\nvideo places each tick where it is heard",
     [](const std::string& v, Options& o, std::string& e) { return TakeName(v, o.wavFile, "--wav", "a file", e); }},
    {"--record", "FILE", OptionMode::Headless,
     "the run with its sound as a video through ffmpeg\n(70.086 frames a second; .mp4 and .mkv get H.264 and AAC, "
     "other\n"
     "names ffmpeg's choice for them)",
     [](const std::string& v, Options& o, std::string& e) {
         return TakeName(v, o.recordFile, "--record", "a file", e);
     }},
    {"--record-size", "WIDTHxHEIGHT", OptionMode::Headless,
     "the video's size, even (default 1600x1200:\neach pixel a 5 x 6 block, 4:3); other sizes get the picture at 4:3,\n"
     "black bars around it, enlarged by whole blocks and then smoothly",
     TakeRecordSize},
    {"--lossless", nullptr, OptionMode::Headless,
     "with --record: video that decodes to exactly\nthe pixels sent (H.264 RGB, lossless) and lossless sound (FLAC in\n"
     ".mkv, ALAC in .mp4, .m4v and .mov)",
     [](const std::string&, Options& o, std::string&) { return o.lossless = true; }},
    {"--fullscreen", nullptr, OptionMode::Window, "show the window full screen",
     [](const std::string&, Options& o, std::string&) { return o.fullscreen = true; }},
    {"--window", "WIDTHxHEIGHT", OptionMode::Window, "the window's size (default 960x720)", TakeWindowSize},
    {"--help", nullptr, OptionMode::Both, "show this text",
     [](const std::string&, Options& o, std::string&) { return o.help = true; }},
};

const OptionSpec* Find(const std::string& name) {
    const std::string canonical = name == "-h" ? "--help" : name;
    for (const OptionSpec& spec : Table)
        if (canonical == spec.name) return &spec;
    return nullptr;
}

bool Given(const Options& options, const char* name) {
    return std::find(options.given.begin(), options.given.end(), name) != options.given.end();
}

}  // namespace

const std::vector<OptionSpec>& OptionTable() { return Table; }

bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error) {
    // Arguments are taken from left to right and the first error ends the parse, with the fields
    // set so far left as they are.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const OptionSpec* spec = Find(arguments[i]);
        if (!spec) return Refuse(error, "unknown option " + arguments[i] + " (see --help)");
        std::string value;
        if (spec->value) {
            // The next argument is the value as it stands, even if it begins with dashes. The
            // increment makes the loop skip it.
            if (i + 1 >= arguments.size()) return Refuse(error, std::string(spec->name) + " needs a value");
            value = arguments[++i];
        }
        if (!spec->take(value, options, error)) return false;
        // Recorded only once the value was accepted, and once per name: "--dir a --dir b" leaves
        // dataDir at b and a single --dir in the list.
        if (!Given(options, spec->name)) options.given.push_back(spec->name);
    }
    // Checked after the loop, so that --lossless may come before or after the --record it depends
    // on.
    for (const char* needsRecord : {"--lossless", "--record-size"}) {
        if (Given(options, needsRecord) && options.recordFile.empty())
            return Refuse(error, std::string(needsRecord) + " goes with --record FILE");
    }
    return true;
}

bool CheckOptionsForMode(const Options& options, std::string& error) {
    for (const std::string& name : options.given) {
        // The result is used without a null test: every name in options.given must be one from the
        // table, as ParseOptions ensures.
        const OptionSpec* spec = Find(name);
        if (spec->mode == OptionMode::Headless && !options.headless)
            return Refuse(error, name + " works headless only (add --headless)");
        if (spec->mode == OptionMode::Window && options.headless)
            return Refuse(error, name + " works in the window only (leave out --headless)");
    }
    return true;
}

std::string OptionsHelp() {
    std::string text =
        "Usage: demo [options]\n"
        "Shows the demo in a window with its music, or renders it headless on the virtual clock.\n"
        "Options marked headless work with --headless only, those marked window without it.\n\n";
    constexpr size_t Column = 24;
    for (const OptionSpec& spec : Table) {
        std::string head = std::string("  ") + spec.name + (spec.value ? std::string(" ") + spec.value : "");
        // A long head puts its text on the next line, under the others.
        head += head.size() < Column ? std::string(Column - head.size(), ' ') : "\n" + std::string(Column, ' ');
        std::string help = spec.help;
        if (spec.mode != OptionMode::Both)
            help.insert(0, spec.mode == OptionMode::Headless ? "headless: " : "window: ");
        // One pass for each line of the help text, the head going before the first only. For
        // "a\nbc" the passes cover 0 to 1 and 2 to 4, then start becomes 5, past the size of 4,
        // and the loop ends. With <= even an empty help text would still print its head.
        for (size_t start = 0, end; start <= help.size(); start = end + 1) {
            end = help.find('\n', start);
            if (end == std::string::npos) end = help.size();
            text += (start == 0 ? head : std::string(Column, ' ')) + help.substr(start, end - start) + "\n";
        }
    }
    return text;
}
