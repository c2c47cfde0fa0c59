#pragma once
// The files a headless run writes, each with one owner: every displayed frame as a PNG
// (--frames DIR, 00000.png onwards, six digits and more past 99999, into a folder that holds no frames yet), the sound as a WAV (--wav FILE) and the video with its
// sound (--record FILE, through ffmpeg). All are opened before the run, so that a name that
// cannot be written is said at once, and each takes its name only when whole; the video and the
// WAV beside it both or neither.
//
//     HeadlessOutputs outputs;
//     if (!outputs.Open(options, error)) ...;
//     ... outputs.Frame(frame), outputs.Sound(ring), outputs.Tick(heardAt) as the run goes;
//     ... each false: an output failed, stop the run ...
//     if (!outputs.Finish(error)) ...;    // the first failure, in one line
#include <string>
#include <vector>

#include "host/core/Options.h"
#include "host/files/WavWriter.h"
#include "host/headless/VideoRecorder.h"
#include "machine/AudioRing.h"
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
    // Takes every sample out of the ring: into the WAV and the video, or dropped.
    bool Sound(AudioRing& ring);
    // The sound taken since the last tick is heard from `heardAt` on.
    bool Tick(ClockTime heardAt);

    bool Writing() const { return !framesDir_.empty() || recording_; }
    bool Finish(std::string& error);

private:
    bool OpenFramesFolder(const std::string& folder, std::string& error);
    bool Failed() const { return !frameError_.empty() || wav_.Failed() || recorder_.Failed(); }

    std::string framesDir_;
    int framesLock_ = -1;  // the frames folder, locked for this run
    int frameDigits_ = 5;
    std::string frameError_;  // the first frame that could not be written
    bool recording_ = false;
    WavWriter wav_;
    VideoRecorder recorder_;
    std::vector<StereoFrame> unheard_;  // the samples of the tick being rendered
    ClockTime origin_ = 0;  // the video's time 0: the run's start (--start's frame)
};
