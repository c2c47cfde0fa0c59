#pragma once
// What the recording tests share: `demo`, ffmpeg and ffprobe run in a folder of the test's own
// (through the tests' one program runner), and ffprobe's and ffmpeg's view of what they wrote.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace recording {

namespace fs = std::filesystem;

inline size_t Lines(const std::string& text) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// The lines of a run's stderr without the progress lines that a long run writes to a log now
// and then ("demo: 675/3000 frames (22%), 1.0x real time").
inline std::string WithoutProgress(const std::string& errors) {
    std::istringstream in(errors);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        unsigned long long done = 0, total = 0;
        char frames[8] = {};
        if (std::sscanf(line.c_str(), "demo: %llu/%llu %6s", &done, &total, frames) == 3 && std::string(frames) == "frames")
            continue;
        kept += line + "\n";
    }
    return kept;
}

struct Ran {
    int exitCode = -1;
    std::string errors;  // what the program wrote on stderr, but for progress lines
};

// A recording test's program runs in its folder with stderr in `directory/.stderr` (a test
// that lists the folder sees that file) and stdout discarded unless asked for.
inline ChildSetup InFolder(const fs::path& directory) {
    ChildSetup setup;
    setup.directory = directory;
    setup.outputFile = "/dev/null";
    setup.errorsFile = (directory / ".stderr").string();
    return setup;
}

// How a program started with InFolder ended.
inline Ran Finished(Child& child, const fs::path& directory) {
    return Ran{ExitCode(child.Wait()), WithoutProgress(ReadFile(directory / ".stderr"))};
}

// Runs `args` in `directory` to its end, with stderr in `directory/.stderr` as InFolder puts it.
// A size limit is set in the child before exec, as a full disk would look to it (and to the
// ffmpeg it starts, which inherits it).
inline ProgramRun RunInFolder(const std::vector<std::string>& args, const fs::path& directory, RunOptions options = {}) {
    options.errorsFile = directory / ".stderr";
    if (options.outputFile.empty() && options.outputFd < 0) options.outputFile = "/dev/null";
    return RunProgram(args, directory, options);
}

inline Ran RunCommand(const std::vector<std::string>& args, const fs::path& directory, const RunOptions& options = {}) {
    const ProgramRun run = RunInFolder(args, directory, options);
    return Ran{run.started ? run.exitCode : 127, WithoutProgress(run.err)};
}

// `demo --headless` with more arguments.
inline Ran RunDemo(std::vector<std::string> args, const fs::path& directory, const RunOptions& options = {}) {
    args.insert(args.begin(), {DEMO_BINARY, "--headless"});
    return RunCommand(args, directory, options);
}

inline bool HaveFfmpeg() {
    for (const char* program : {"ffmpeg", "ffprobe"})
        if (RunProgram({program, "-version"}, fs::temp_directory_path()).exitCode != 0) return false;
    return true;
}

// ffprobe's view of a file: "streams.stream.0.width" -> "1600", and so on.
inline std::map<std::string, std::string> Probe(const fs::path& file, const fs::path& directory) {
    RunOptions toFile;
    toFile.outputFile = directory / ".probe";
    RunCommand({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                "stream=codec_name,codec_type,width,height,pix_fmt,sample_aspect_ratio,display_aspect_ratio,"
                "r_frame_rate,nb_read_frames,duration,sample_rate,channels:format=duration",
                "-of", "flat", "file:" + file.string()},
               directory, toFile);
    std::map<std::string, std::string> values;
    std::ifstream in(toFile.outputFile);
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        values[line.substr(0, equals)] = value;
    }
    return values;
}

// The checksum of every decoded frame of one stream ("v" or "a"), in order: video as rgb24,
// sound as 16-bit stereo.
inline std::vector<std::string> FrameChecksums(const fs::path& file, const std::string& stream, const fs::path& directory) {
    const fs::path out = directory / ".framemd5";
    RunCommand({"ffmpeg", "-v", "error", "-i", "file:" + file.string(), "-map", "0:" + stream, "-pix_fmt", "rgb24",
                "-sample_fmt", "s16", "-f", "framemd5", "-y", "file:" + out.string()},
               directory);
    std::vector<std::string> sums;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        sums.push_back(line.substr(line.find_last_of(", ") + 1));
    }
    return sums;
}

// The sound of a file as 48 kHz 16-bit samples: as stored (stereo, left and right
// interleaved), or mixed down to `channels`.
inline std::vector<int16_t> DecodeSound(const fs::path& file, const fs::path& directory, int channels = 0) {
    const fs::path out = directory / ".sound";
    std::vector<std::string> command = {"ffmpeg", "-v", "error", "-i", "file:" + file.string(), "-map", "0:a"};
    if (channels > 0) command.insert(command.end(), {"-ac", std::to_string(channels)});
    command.insert(command.end(), {"-f", "s16le", "-y", "file:" + out.string()});
    RunCommand(command, directory);
    const std::string bytes = ReadFile(out);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

inline std::string FrameName(uint64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%05llu.png", static_cast<unsigned long long>(index));
    return name;
}

// Every name in a folder, the hidden ones too (a temporary file left behind shows here).
inline std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}


}  // namespace recording
