#include "host/headless/HeadlessOutputs.h"

#include <fcntl.h>
#include <sys/file.h>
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

namespace {
// A frame's name as any run writes it: five digits or more and ".png".
bool IsFrameName(const std::string& name) {
    if (name.size() < 9 || name.compare(name.size() - 4, 4, ".png") != 0) return false;
    return std::all_of(name.begin(), name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}
// Frame names that sort as the frames do: as many digits as the last frame's number needs,
// five at least.
int DigitsFor(uint64_t numbersBelow) {
    int digits = 5;
    for (uint64_t limit = 100000; numbersBelow > limit && digits < 20; limit *= 10) ++digits;
    return digits;
}
}  // namespace

void HeadlessOutputs::FramesToCome(uint64_t numbersBelow) { frameDigits_ = DigitsFor(numbersBelow); }

HeadlessOutputs::~HeadlessOutputs() {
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
    return true;
}

bool HeadlessOutputs::Open(const Options& options, std::string& error) {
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
    if (!framesDir_.empty() && frameError_.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "%0*" PRIu64 ".png", frameDigits_, frame.number);
        WriteFramePng(frame, (std::filesystem::path(framesDir_) / name).string(), frameError_);
    }
    if (recording_) recorder_.AddFrame(frame);
    return !Failed();
}

bool HeadlessOutputs::Sound(AudioRing& ring) {
    StereoFrame frames[4096];
    while (size_t count = ring.Read(frames, std::size(frames))) {
        if (recording_) unheard_.insert(unheard_.end(), frames, frames + count);
        wav_.Write(frames, count);
    }
    return !Failed();
}

bool HeadlessOutputs::Tick(ClockTime heardAt) {
    if (!recording_) return true;
    // Each tick's sound is placed at the time it is heard, which the player tells right after
    // handing over the samples. The machine's time then may be later: the timer's interrupt
    // waits for the program's current operation to end.
    recorder_.AddAudio(heardAt - origin_, unheard_.data(), unheard_.size());
    unheard_.clear();
    return !Failed();
}

bool HeadlessOutputs::Finish(std::string& error) {
    error = frameError_;
    std::string why;
    if (recording_ && !recorder_.Finish(why) && error.empty()) error = why;
    if (!wav_.Finish(why) && error.empty()) error = why;
    if (!error.empty()) return false;
    if (recording_ && !recorder_.Commit(error)) return false;
    return wav_.Commit(error);
}
