#include "host/headless/HeadlessOutputs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/core/Session.h"
#include "host/files/PartialFile.h"
#include "host/files/PngWriter.h"

namespace fs = std::filesystem;

namespace {
// A name of the kind frames are written under: `minDigits` digits or more and ".png" (any run
// writes five at least).
bool IsFrameName(const std::string& name, size_t minDigits = 5) {
    if (name.size() < minDigits + 4 || name.compare(name.size() - 4, 4, ".png") != 0) return false;
    return std::all_of(name.begin(), name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}
// Frame names that sort as the frames do: as many digits as the last frame's number needs,
// five at least.
int DigitsFor(uint64_t numbersBelow) {
    int digits = 5;
    for (uint64_t limit = 100000; numbersBelow > limit && digits < 20; limit *= 10) ++digits;
    return digits;
}

// What a file name comes to: its links followed and the folders made absolute, so that two names
// of one file compare equal; with the node's identity when it exists (a hard link, a bind mount).
struct Resolved {
    fs::path path;
    bool exists = false;
    struct stat node {};
};

Resolved Resolve(const std::string& name) {
    Resolved resolved;
    std::error_code ignored;
    resolved.path = fs::weakly_canonical(fs::absolute(FollowLinks(name), ignored), ignored);
    resolved.exists = ::stat(name.c_str(), &resolved.node) == 0;
    return resolved;
}

bool SameFile(const Resolved& a, const Resolved& b) {
    if (a.exists && b.exists) return a.node.st_dev == b.node.st_dev && a.node.st_ino == b.node.st_ino;
    return a.path == b.path;
}

// Two outputs naming one file would share its temporary name, the second removing the first's,
// and one would replace the other at the end: refused before anything is opened. A device (such
// as /dev/null) takes both, written straight.
std::string SharedOutput(const Options& options) {
    const bool wav = !options.wavFile.empty(), record = !options.recordFile.empty();
    if (wav && record) {
        const Resolved a = Resolve(options.wavFile), b = Resolve(options.recordFile);
        if (SameFile(a, b) && !(a.exists && S_ISCHR(a.node.st_mode)))
            return "--wav and --record both name " + options.recordFile + ": give each output a file of its own";
    }
    if (options.framesDir.empty()) return {};
    const Resolved frames = Resolve(options.framesDir);
    for (const auto& [option, name] : {std::pair{"--wav", &options.wavFile}, std::pair{"--record", &options.recordFile}}) {
        if (name->empty()) continue;
        const Resolved file = Resolve(*name);
        if (file.path.parent_path() == frames.path && IsFrameName(file.path.filename().string(), 1))
            return std::string(option) + " names " + *name + ", a frame of --frames " + options.framesDir +
                   ": give each output a file of its own";
    }
    return {};
}

}  // namespace

void HeadlessOutputs::FramesToCome(uint64_t numbersBelow) { frameDigits_ = DigitsFor(numbersBelow); }

HeadlessOutputs::~HeadlessOutputs() {
    frameWriters_.reset();  // every frame handed over is done before the folder is let go
    if (framesLock_ >= 0) ::close(framesLock_);
}

// The folder is the run's alone: made when missing, locked against another run writing into it
// at the same time, and holding no frames of an earlier one, so that it never holds a mix.
bool HeadlessOutputs::OpenFramesFolder(const std::string& folder, std::string& error) {
    std::error_code failed;
    if (std::filesystem::exists(folder, failed) && !std::filesystem::is_directory(folder, failed)) {
        error = "cannot write " + folder + ": not a folder";
        return false;
    }
    std::filesystem::create_directories(folder, failed);
    if (failed) {
        error = "cannot write " + folder + ": " + failed.message();
        return false;
    }
    framesLock_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (framesLock_ >= 0 && ::flock(framesLock_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        error = "cannot write " + folder + ": another run is writing frames into it";
        return false;
    }
    std::string firstFrame;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
        const std::string name = entry.path().filename().string();
        const bool earlier = firstFrame.empty() || name.size() < firstFrame.size() ||
                             (name.size() == firstFrame.size() && name < firstFrame);
        if (IsFrameName(name) && earlier) firstFrame = name;
    }
    if (!firstFrame.empty()) {
        error = "cannot write " + folder + ": it holds frames already (" + firstFrame +
                "); remove them or name another folder";
        return false;
    }
    // The folder may exist and still refuse files: say so before the run.
    PartialFile probe;
    std::string why;
    if (!probe.Create((std::filesystem::path(folder) / "00000.png").string(), why)) {
        error = "cannot write " + folder + ": " + why.substr(why.rfind(": ") + 2);
        return false;
    }
    framesDir_ = folder;
    frameWriters_ = std::make_unique<FramePngWriters>(FramePngWriters::DefaultWorkers());
    return true;
}

bool HeadlessOutputs::Open(const Options& options, std::string& error) {
    error = SharedOutput(options);
    if (!error.empty()) return false;
    if (!options.framesDir.empty() && !OpenFramesFolder(options.framesDir, error)) return false;
    if (!options.wavFile.empty() && !wav_.Open(options.wavFile, error)) return false;
    if (options.recordFile.empty()) return true;
    origin_ = StartTime(options);
    RecordingSettings settings;
    settings.width = options.recordWidth;
    settings.height = options.recordHeight;
    settings.lossless = options.lossless;
    recording_ = recorder_.Start(options.recordFile, settings, error);
    return recording_;
}

bool HeadlessOutputs::Frame(const DisplayFrame& frame) {
    if (frameWriters_) {
        char name[32];
        std::snprintf(name, sizeof name, "%0*" PRIu64 ".png", frameDigits_, frame.number);
        frameWriters_->Write(frame, (std::filesystem::path(framesDir_) / name).string());
    }
    if (recording_) recorder_.AddFrame(frame);
    return !Failed();
}

bool HeadlessOutputs::Sound(std::span<const StereoFrame> samples, ClockTime heardAt) {
    wav_.Write(samples.data(), samples.size());
    // The timer's interrupt may be taken after the operation the program is in when it falls
    // due, so the machine's time now may be later: the sound goes where it is heard.
    if (recording_) recorder_.AddAudio(heardAt - origin_, samples);
    return !Failed();
}

bool HeadlessOutputs::Finish(std::string& error) {
    error = frameWriters_ ? frameWriters_->Finish() : "";
    std::string why;
    if (recording_ && !recorder_.Finish(why) && error.empty()) error = why;
    if (!wav_.Finish(why) && error.empty()) error = why;
    if (!error.empty()) return false;
    if (recording_ && !recorder_.Commit(error)) return false;
    return wav_.Commit(error);
}
