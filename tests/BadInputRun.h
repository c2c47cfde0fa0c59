#pragma once
// What the bad-input tests share: the program run as a person runs it (no shell, its standard
// output and error captured, its exit code), on a copy of the bundled show folder that a test
// breaks, and the check that a run on bad input leaves nothing half-written under the names of
// its outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace badinput {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A folder in the temporary directory, open to every user (so that the program can run as an
// unprivileged one in it), removed with all it holds at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix) {
        std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder: " << pattern;
        path_ = pattern;
        fs::permissions(path_, fs::perms::all);
    }
    ~TempFolder() {
        std::error_code error;
        // A test may have taken the owner's read bit from a file; removal does not need it.
        fs::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

// A copy of the show's own folder: the twelve pictures, the module and its cue sheet.
class ShowFolder : public TempFolder {
public:
    ShowFolder() : TempFolder("bad-input-show") {
        for (const auto& entry : fs::directory_iterator(DEMO_DATA_DIR)) {
            if (entry.is_regular_file()) fs::copy_file(entry.path(), path() / entry.path().filename());
        }
        for (const auto& entry : fs::directory_iterator(path())) fs::permissions(entry.path(), fs::perms(0644));
    }
    std::string Read(const std::string& name) const { return ReadFile(*this / name); }
    void Write(const std::string& name, const std::string& bytes) const { WriteFile(*this / name, bytes); }
};

struct Ran {
    int exitCode = -1;  // 128 + the signal when it was killed
    std::string out;    // standard output: the show's console
    std::string err;    // standard error: the host's lines
};

// Runs build/demo with `args`. With `unprivileged` and a test running as root (as CI does), the
// program runs as the unprivileged user 65534, so that file permissions hold for it; it runs
// from a copy in the temporary folder, since that user may not reach the build folder. A run
// that has not ended after two minutes is killed: a hang shows as a failure, not a stuck suite.
inline Ran RunDemo(const std::vector<std::string>& args, bool unprivileged = false) {
    TempFolder capture("bad-input-capture");
    const fs::path outFile = capture / "stdout", errFile = capture / "stderr";
    std::vector<std::string> command;
    std::string program = DEMO_BINARY;
    if (unprivileged && geteuid() == 0) {
        command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        program = (capture / "demo").string();
        fs::copy_file(DEMO_BINARY, program);
        fs::permissions(program, fs::perms(0755));
    }
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Ran ran;
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return ran;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the run did not end within two minutes";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ran.out = ReadFile(outFile);
    ran.err = ReadFile(errFile);
    return ran;
}

inline uint32_t Little32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
           uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// True when the file is a whole WAV: its header's sizes agree with its length.
inline bool IsWholeWav(const std::string& wav) {
    return wav.size() >= 44 && wav.compare(0, 4, "RIFF") == 0 && Little32(wav, 4) == wav.size() - 8 &&
           wav.compare(36, 4, "data") == 0 && Little32(wav, 40) == wav.size() - 44;
}

inline bool IsWholePng(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

// The outputs a run was asked for, `show.wav` and `frames/`, in one folder.
struct Outputs {
    explicit Outputs() : folder("bad-input-outputs") {}
    std::vector<std::string> Args() const { return {"--wav", (folder / "show.wav").string(), "--frames", (folder / "frames").string()}; }
    TempFolder folder;
};

// After a run on bad input: nothing half-written is left under the asked names, and nothing
// else (no temporary file) beside them. A run stopped before the show leaves no sound file and
// no frame at all; a run the show itself ended may leave what it wrote, but only whole files.
inline void ExpectNothingHalfDone(const Outputs& outputs, bool stoppedBeforeTheShow) {
    const fs::path wav = outputs.folder / "show.wav", frames = outputs.folder / "frames";
    for (const auto& entry : fs::recursive_directory_iterator(outputs.folder.path())) {
        const fs::path& p = entry.path();
        const bool asked = p == wav || p == frames ||
                           (p.parent_path() == frames && p.extension() == ".png" && p.stem().string().size() == 5);
        EXPECT_TRUE(asked) << "left behind: " << p;
    }
    if (stoppedBeforeTheShow) {
        EXPECT_FALSE(fs::exists(wav)) << "a sound file for a show that never ran";
        if (fs::exists(frames)) {
            EXPECT_TRUE(fs::is_empty(frames)) << "frames for a show that never ran";
        }
        return;
    }
    if (fs::exists(wav)) {
        EXPECT_TRUE(IsWholeWav(ReadFile(wav))) << "the WAV header does not match its length";
    }
    if (fs::exists(frames)) {
        for (const auto& entry : fs::directory_iterator(frames)) EXPECT_TRUE(IsWholePng(entry.path())) << entry.path();
    }
}

}  // namespace badinput
