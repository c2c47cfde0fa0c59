#pragma once
// What the recording tests share: running `demo`, ffmpeg and ffprobe as processes (argument
// vectors, no shell), reading back what they wrote, and a folder of their own.
#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace recording {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

struct RunLimits {
    fs::path output;                // its standard output (default /dev/null)
    int outputFd = -1;              // or this descriptor (the write end of a pipe)
    long long fileSizeLimit = -1;   // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored: writes fail with EFBIG
};

// Runs `args` in `directory`. With a size limit the child gets it before exec, as a full disk
// would look to it (and to the ffmpeg it starts, which inherits both).
inline pid_t StartCommand(const std::vector<std::string>& args, const fs::path& directory, const RunLimits& limits = {}) {
    const fs::path errorsFile = directory / ".stderr";
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = limits.outputFd >= 0 ? limits.outputFd
                                         : ::open(limits.output.empty() ? "/dev/null" : limits.output.c_str(),
                                                  O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
    if (limits.fileSizeLimit >= 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(limits.fileSizeLimit), rlim_t(limits.fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

inline Ran WaitCommand(pid_t pid, const fs::path& directory) {
    Ran ran;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {}
    ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ran.errors = WithoutProgress(ReadFile(directory / ".stderr"));
    return ran;
}

inline Ran RunCommand(const std::vector<std::string>& args, const fs::path& directory, const RunLimits& limits = {}) {
    return WaitCommand(StartCommand(args, directory, limits), directory);
}

// `demo --headless` with more arguments.
inline Ran RunDemo(std::vector<std::string> args, const fs::path& directory, const RunLimits& limits = {}) {
    args.insert(args.begin(), {DEMO_BINARY, "--headless"});
    return RunCommand(args, directory, limits);
}

inline bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0; }

// ffprobe's view of a file: "streams.stream.0.width" -> "1600", and so on.
inline std::map<std::string, std::string> Probe(const fs::path& file, const fs::path& directory) {
    const fs::path out = directory / ".probe";
    RunCommand({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                "stream=codec_name,codec_type,width,height,pix_fmt,sample_aspect_ratio,display_aspect_ratio,"
                "r_frame_rate,nb_read_frames,duration,sample_rate,channels:format=duration",
                "-of", "flat", "file:" + file.string()},
               directory, {out});
    std::map<std::string, std::string> values;
    std::ifstream in(out);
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

// The sound of a file as 48 kHz 16-bit stereo samples, left and right interleaved.
inline std::vector<int16_t> DecodeSound(const fs::path& file, const fs::path& directory) {
    const fs::path out = directory / ".sound";
    RunCommand({"ffmpeg", "-v", "error", "-i", "file:" + file.string(), "-map", "0:a", "-f", "s16le", "-y",
                "file:" + out.string()},
               directory);
    const std::string bytes = ReadFile(out);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

inline std::vector<uint8_t> ReadPngRgb(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
    return rgb;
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

// A folder of the test's own under the system's temporary folder, removed at the end.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& what) {
        std::string pattern = (fs::temp_directory_path() / ("demo-" + what + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace recording
