#pragma once
// The files a headless run writes, each with one owner: every displayed frame as a PNG
// (--frames DIR, 00000.png onwards, six digits and more past 99999, into a folder that holds no frames yet), the sound as a WAV (--wav FILE) and the video with its
// sound (--record FILE, through ffmpeg). All are opened before the run, so that a name that
// cannot be written is said at once, and each takes its name only when whole; the video and the
// WAV beside it both or neither.
//
//     HeadlessOutputs outputs;
//     if (!outputs.Open(options, error)) ...;
//     ... outputs.Frame(frame), outputs.Sound(samples, heardAt) as the run goes;
//     ... each false: an output failed, stop the run ...
//     if (!outputs.Finish(error)) ...;    // the first failure, in one line
#include <memory>
#include <span>
#include <string>

#include "host/core/Options.h"
#include "host/files/WavWriter.h"
#include "host/headless/FramePngWriters.h"
#include "host/headless/VideoRecorder.h"
#include "machine/StereoFrame.h"
#include "machine/VgaCard.h"

class HeadlessOutputs {
public:
    HeadlessOutputs() = default;
    ~HeadlessOutputs();
    HeadlessOutputs(const HeadlessOutputs&) = delete;
    HeadlessOutputs& operator=(const HeadlessOutputs&) = delete;

    bool Open(const Options& options, std::string& error);

    // The frames will be numbered below `numbersBelow`: their names take as many digits as the
    // last one needs (five at least), so that they sort in every run.
    void FramesToCome(uint64_t numbersBelow);
    bool Frame(const DisplayFrame& frame);
    // Whether any output takes the sound (--wav, --record).
    bool TakesSound() const { return wav_.IsOpen() || recording_; }
    // A tick's sound, heard from `heardAt` on: into the WAV, and into the video at that time.
    bool Sound(std::span<const StereoFrame> samples, ClockTime heardAt);

    bool Writing() const { return !framesDir_.empty() || recording_; }
    bool Finish(std::string& error);

private:
    bool OpenFramesFolder(const std::string& folder, std::string& error);
    bool Failed() const { return (frameWriters_ && frameWriters_->Failed()) || wav_.Failed() || recorder_.Failed(); }

    std::string framesDir_;
    int framesLock_ = -1;  // the frames folder, locked for this run
    std::unique_ptr<FramePngWriters> frameWriters_;  // the frames, compressed and written off the machine's thread
    int frameDigits_ = 5;
    bool recording_ = false;
    WavWriter wav_;
    VideoRecorder recorder_;
    ClockTime origin_ = 0;  // the video's time 0: the run's start (--start's frame)
};
