#include "host/headless/HeadlessOutputs.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/files/PartialFile.h"
#include "host/files/PngWriter.h"

bool HeadlessOutputs::OpenFramesFolder(const std::string& folder, std::string& error) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = "cannot write " + folder + ": " + made.message();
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
        std::snprintf(name, sizeof name, "%05" PRIu64 ".png", frame.number);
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
    recorder_.AddAudio(heardAt, unheard_.data(), unheard_.size());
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
