#pragma once
// What the bad-input tests share: the program run as a person runs it (no shell, its standard
// output and error captured, its exit code), on a copy of the bundled show folder that a test
// breaks, and the check that a run on bad input leaves nothing half-written under the names of
// its outputs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace badinput {

namespace fs = std::filesystem;

using TempFolder = ScratchFolder;  // PREFIX-XXXXXX, open to every user, removed at the end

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

// Runs build/demo with `args`, with `unprivileged` as a user the file permissions hold for
// (when the test runs as root). A run that has not ended after two minutes is killed: a hang
// shows as a failure, not a stuck suite.
// `environment` as for RunOptions ("NAME=value" sets, "NAME" alone removes).
inline Ran RunDemo(const std::vector<std::string>& args, bool unprivileged = false,
                   const std::vector<std::string>& environment = {}) {
    std::vector<std::string> command = {DEMO_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    RunOptions options;
    options.timeLimit = std::chrono::minutes(2);
    options.unprivileged = unprivileged;
    options.environment = environment;
    const ProgramRun run = RunProgram(command, {}, options);
    Ran ran;
    if (!run.started) {
        ADD_FAILURE() << run.startError;
        return ran;
    }
    if (run.timedOut) ADD_FAILURE() << "the run did not end within two minutes";
    ran.exitCode = run.exitCode;
    ran.out = run.out;
    ran.err = run.err;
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

inline bool IsWholePng(const fs::path& path) { return !ReadPngRgb(path).empty(); }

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
