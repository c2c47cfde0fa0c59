#pragma once
// Records a headless run as a video with its sound through ffmpeg (host/headless/
// FfmpegProcess.h, told what it gets by host/headless/RecordingFormat.h): frame n of the video
// is display frame n, taken at n * FrameDuration, and the sound is placed at the machine time it
// is heard (host/headless/RecordedAudioTimeline.h); at the end it is cut or padded to the length
// of the video.
//
// The file: ffmpeg writes a temporary name beside it (host/files/PartialFile.h), renamed when
// ffmpeg has finished well; a failure, a destroyed recorder or SIGINT/SIGTERM leave nothing under
// the name asked for.
//
// Usage (the headless outputs):
//     VideoRecorder recorder;
//     if (!recorder.Start("show.mp4", settings, error)) ...;  // not writable, ffmpeg missing
//     recorder.AddAudio(heardAt, samples);                // as the player's ticks come
//     recorder.AddFrame(displayFrame);                    // every displayed frame, in order
//     if (!recorder.Finish(error)) ...;                   // ffmpeg failed: the reason
//     if (!recorder.Commit(error)) ...;                   // renamed to "show.mp4"
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/core/FrameColours.h"
#include "host/files/PartialFile.h"
#include "host/headless/FfmpegProcess.h"
#include "host/headless/RecordedAudioTimeline.h"
#include "host/headless/RecordingFormat.h"
#include "machine/Clock.h"
#include "machine/StereoFrame.h"
#include "machine/VgaCard.h"

class VideoRecorder {
public:
    // ffmpeg taking nothing for this long has stopped: the recording fails. Its inputs hold a
    // few frames, so even the slowest encoding (lossless at 7680 x 4320) takes some within a
    // second or two.
    static constexpr std::chrono::seconds StallLimit{20};

    VideoRecorder();
    ~VideoRecorder();  // unfinished: stops ffmpeg and removes the partial file
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Starts ffmpeg writing `path` (replacing a file of that name once it has finished). False,
    // with one line, when the file cannot be written, the settings do not suit its kind or
    // ffmpeg cannot be started. `program` is looked up in PATH.
    bool Start(const std::string& path, const RecordingSettings& settings, std::string& error,
               const std::string& program = "ffmpeg");

    void AddFrame(const DisplayFrame& frame);
    void AddAudio(ClockTime heardAt, std::span<const StereoFrame> samples);

    // True once ffmpeg has stopped taking data: stop the run, Finish tells why.
    bool Failed() const { return failed_; }
    // Samples handed to ffmpeg so far.
    uint64_t SamplesSent() const { return samplesSent_; }

    // Sends the rest, ends both streams and waits for ffmpeg. False, with one line, when
    // ffmpeg failed. The file keeps its temporary name until Commit: a run whose other outputs
    // failed leaves no video either.
    bool Finish(std::string& error);
    // Gives the finished file its name. False, with one line, when it cannot.
    bool Commit(std::string& error);

private:
    enum class PumpGoal { None, FrontFrame };
    void Pump(PumpGoal goal);
    void Drain();
    bool WaitForFfmpeg(bool video, bool audio);
    bool SendAudio(bool& blocked);
    bool SendFrontFrame(bool& blocked, bool& sent);
    size_t SendableAudioBytes() const;
    std::string FailureLine(int status) const;

    std::string path_;
    PartialFile output_;
    FfmpegProcess ffmpeg_;
    bool failed_ = false;
    bool stalled_ = false;  // ffmpeg took nothing for StallLimit
    std::chrono::steady_clock::time_point lastTaken_;  // when ffmpeg last took bytes
    bool finished_ = false;
    bool discard_ = false;
    uint64_t framesAdded_ = 0;
    uint64_t samplesSent_ = 0;

    RecordedAudioTimeline timeline_;
    std::vector<StereoFrame> pendingAudio_;  // placed, not yet taken by ffmpeg
    size_t pendingAudioSent_ = 0;  // bytes of pendingAudio_ already written
    std::deque<std::unique_ptr<DisplayFrame>> pendingFrames_;
    std::vector<uint8_t> rgb_;  // the front frame in RGB
    size_t rgbSent_ = 0;  // bytes of rgb_ already written
    bool rgbReady_ = false;
};
