#include "host/core/Options.h"

#include <charconv>
#include <cstdlib>

namespace {
constexpr uint64_t HeapLimitBytes = 0x80000;  // the heap lies between 2000:0000 and A000:0000

template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool ParseSeconds(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && value >= 0;
}

bool ParseWindowSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return ParseNumber(text.substr(0, x), width) && ParseNumber(text.substr(x + 1), height) && width > 0 && height > 0;
}
bool ParseRecordSize(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    if (!ParseWindowSize(text, w, h)) return false;
    if (w % 2 || h % 2 || w < MinRecordSide || h < MinRecordSide || w > MaxRecordWidth || h > MaxRecordHeight) return false;
    width = w;
    height = h;
    return true;
}
}  // namespace

bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size()) {
                error = option + " needs a value";
                return false;
            }
            out = arguments[++i];
            return true;
        };
        std::string text;
        if (option == "--headless") {
            options.headless = true;
        } else if (option == "--no-player") {
            options.noPlayer = true;
        } else if (option == "--fullscreen") {
            options.fullscreen = true;
        } else if (option == "--help" || option == "-h") {
            options.help = true;
        } else if (option == "--dir") {
            if (!value(options.dataDir)) return false;
        } else if (option == "--music") {
            if (!value(options.musicFile)) return false;
        } else if (option == "--cue") {
            if (!value(options.cueFile)) return false;
        } else if (option == "--frames") {
            if (!value(options.framesDir)) return false;
        } else if (option == "--wav") {
            if (!value(options.wavFile)) return false;
        } else if (option == "--record") {
            if (!value(options.recordFile)) return false;
        } else if (option == "--record-size") {
            if (!value(text)) return false;
            if (!ParseRecordSize(text, options.recordWidth, options.recordHeight)) {
                error = "--record-size takes an even WIDTHxHEIGHT from " + std::to_string(MinRecordSide) + "x" +
                        std::to_string(MinRecordSide) + " to " + std::to_string(MaxRecordWidth) + "x" +
                        std::to_string(MaxRecordHeight) + ", such as 1600x1200, not " + text;
                return false;
            }
            options.recordSizeGiven = true;
        } else if (option == "--lossless") {
            options.lossless = true;
        } else if (option == "--heap") {
            uint64_t bytes = 0;
            if (!value(text)) return false;
            if (!ParseNumber(text, bytes) || bytes > HeapLimitBytes) {
                error = "--heap takes a number of bytes from 0 to " + std::to_string(HeapLimitBytes) + ", not " + text;
                return false;
            }
            options.heapBytes = uint32_t(bytes);
        } else if (option == "--key-at-frame") {
            uint64_t frame = 0;
            if (!value(text)) return false;
            if (!ParseNumber(text, frame)) {
                error = "--key-at-frame takes a frame number, not " + text;
                return false;
            }
            options.keyAtFrames.push_back(frame);
        } else if (option == "--key-at") {
            double seconds = 0;
            if (!value(text)) return false;
            if (!ParseSeconds(text, seconds)) {
                error = "--key-at takes a time in seconds, not " + text;
                return false;
            }
            options.keyAtSeconds.push_back(seconds);
        } else if (option == "--max-frames") {
            uint64_t frames = 0;
            if (!value(text)) return false;
            if (!ParseNumber(text, frames)) {
                error = "--max-frames takes a number of frames, not " + text;
                return false;
            }
            options.maxFrames = frames;
        } else if (option == "--window") {
            if (!value(text)) return false;
            if (!ParseWindowSize(text, options.windowWidth, options.windowHeight)) {
                error = "--window takes WIDTHxHEIGHT, such as 1280x800, not " + text;
                return false;
            }
        } else {
            error = "unknown option " + option + " (see --help)";
            return false;
        }
    }
    if ((options.lossless || options.recordSizeGiven) && options.recordFile.empty()) {
        error = std::string(options.lossless ? "--lossless" : "--record-size") + " goes with --record FILE";
        return false;
    }
    return true;
}

std::string OptionsHelp() {
    return "Usage: demo [options]\n"
           "Shows the demo in a window with its music, or renders it headless on the virtual clock.\n"
           "\n"
           "  --headless            run without a window on the virtual clock; exit with the show's code\n"
           "  --dir DIR             the show's current directory, with 001.bmp to 012.bmp\n"
           "                        (default: the folder data beside the program)\n"
           "  --heap BYTES          the size of the program's heap (default 524288: what a 640 KiB PC\n"
           "                        leaves after DOS, the resident player and the program)\n"
           "  --no-player           do not load the resident music player (the show then stops with\n"
           "                        \"DEMOVT not detected!\")\n"
           "  --music FILE          the module the resident player plays (default: in the data folder)\n"
           "  --cue FILE            the cue sheet of that module (default: beside the module)\n"
           "  --key-at-frame N      press a key when the display takes frame N (may repeat)\n"
           "  --key-at SECONDS      press a key at that machine time (may repeat)\n"
           "  --max-frames N        stop the run once N frames have been displayed\n"
           "  --frames DIR          write every displayed frame as DIR/00000.png onwards (320 x 200)\n"
           "  --wav FILE            write the sound to a WAV file (headless)\n"
           "  --record FILE         headless: record the run with its sound as a video through ffmpeg\n"
           "                        (70.086 frames a second; .mp4 and .mkv get H.264 and AAC, other\n"
           "                        names ffmpeg's choice for them)\n"
           "  --record-size WIDTHxHEIGHT  the video's size, even (default 1600x1200: each pixel a 5 x 6\n"
           "                        block, 4:3); other sizes get the picture at 4:3, black bars around\n"
           "                        it, enlarged by whole blocks and then smoothly to the size\n"
           "  --lossless            with --record: video that decodes to exactly the pixels sent\n"
           "                        (H.264 RGB, lossless) and lossless sound (FLAC in .mkv, ALAC in\n"
           "                        .mp4, .m4v and .mov)\n"
           "  --fullscreen          show the window full screen\n"
           "  --window WIDTHxHEIGHT the window's size\n"
           "  --help                show this text\n";
}
