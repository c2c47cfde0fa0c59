#pragma once
// Records a headless run as a video with its sound, through ffmpeg: the displayed frames go to
// ffmpeg as raw 320 x 200 RGB over one pipe, the sound as raw 48 kHz 16-bit stereo over a second one.
// ffmpeg is started with posix_spawnp and an argument vector (no shell), and the output is
// handed to it as "file:NAME", so no character of the name can become a command, an option or
// a protocol.
//
// Picture: frame n of the video is display frame n, taken at n * FrameDuration, at the exact
// rate of the card (25175000 / 359200 frames a second). ffmpeg enlarges each frame by nearest
// neighbour; at the default 1600 x 1200 every source pixel is a 5 x 6 block: 4:3 with square
// pixels, the 1.2 pixel aspect of the monitors of the time, and, being whole multiples, every
// pixel keeps the same crisp size (1280 x 960 would make rows alternately 4 and 5 lines tall, and
// a player stretching 320 x 200 at a 5:6 sample aspect would blur it). Other sizes get what the
// window does: the picture at 4:3 as large as fits, enlarged by whole blocks, then one smooth
// step to its size, with black bars around it. Enlarging in ffmpeg rather than here sends it up
// to 30 times fewer bytes.
//
// Sound: the samples are placed at the machine time they are heard, from the run's start, so
// the audio stream starts with the silence before the music and stays silent while the music
// is stopped; at the end it is cut or padded to the length of the video.
//
// The file: ffmpeg writes a temporary name beside it (host/PartialFile.h), renamed when ffmpeg
// has finished well; a failure, a destroyed recorder or SIGINT/SIGTERM leave nothing under the
// name asked for.
//
// Usage (the headless runner):
//     VideoRecorder recorder;
//     if (!recorder.Start("show.mp4", settings, error)) ...;  // not writable, ffmpeg missing
//     recorder.AddAudio(heardAt, frames, count);          // as the player's ticks come
//     recorder.AddFrame(displayFrame);                    // every displayed frame, in order
//     if (!recorder.Finish(error)) ...;                   // ffmpeg failed: the reason
//     if (!recorder.Commit(error)) ...;                   // renamed to "show.mp4"
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/core/FrameColours.h"
#include "host/files/PartialFile.h"
#include "machine/AudioRing.h"
#include "machine/Clock.h"
#include "machine/VgaCard.h"

// The sound of the run as one stream from time 0: batches of samples placed where they are
// heard, silence in the gaps, the stream never going back.
class RecordedAudioTimeline {
public:
    // The sample at which sound heard at `time` starts.
    static constexpr uint64_t SampleAt(ClockTime time) { return time <= 0 ? 0 : uint64_t(time / ClockUnitsPerSample); }

    // Appends the batch at its place (silence before it when it starts later than the stream
    // has reached; the part that lies before that point is dropped) to `out`.
    void Add(ClockTime heardAt, const StereoFrame* frames, size_t count, std::vector<StereoFrame>& out);
    // Silence up to (not including) sample `end`.
    void PadTo(uint64_t end, std::vector<StereoFrame>& out);

    uint64_t SamplesPlaced() const { return placed_; }

private:
    uint64_t placed_ = 0;
};

struct RecordingSettings {
    int width = 1600, height = 1200;   // even
    // Video that decodes to exactly the RGB sent (H.264 in RGB, lossless) and lossless sound.
    bool lossless = false;
    // For measuring: ffmpeg takes and scales everything but encodes and writes nothing.
    bool discard = false;
};

class VideoRecorder {
public:
    static constexpr int SourceWidth = 320, SourceHeight = 200;
    static constexpr int FrameRateNumerator = 25'175'000;      // the dot clock
    static constexpr int FrameRateDenominator = DotsPerLine * LinesPerFrame;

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
    void AddAudio(ClockTime heardAt, const StereoFrame* frames, size_t count);

    // True once ffmpeg has stopped taking data: stop the run, Finish tells why.
    bool Failed() const { return failed_; }
    uint64_t FramesAdded() const { return framesAdded_; }

    // Sends the rest, ends both streams and waits for ffmpeg. False, with one line, when
    // ffmpeg failed. The file keeps its temporary name until Commit: a run whose other outputs
    // failed leaves no video either.
    bool Finish(std::string& error);
    // Gives the finished file its name. False, with one line, when it cannot.
    bool Commit(std::string& error);

    // ffmpeg's arguments (without the program name) for an output file; its extension chooses
    // the container.
    static std::vector<std::string> FfmpegArguments(const std::string& path, const RecordingSettings& settings);
    // The filter that takes 320 x 200 to the video's size.
    static std::string ScaleFilter(int width, int height);
    // Why the settings cannot be recorded to `path` (empty: they can).
    static std::string Unsuitable(const std::string& path, const RecordingSettings& settings);

private:
    enum class PumpGoal { None, FrontFrame, AllAudio };
    void Pump(PumpGoal goal);
    size_t SendableAudioBytes() const;
    void ReadMessages();
    void Abort();
    std::string FailureLine() const;

    std::string path_;
    PartialFile output_;
    pid_t child_ = -1;
    int videoFd_ = -1, audioFd_ = -1, messageFd_ = -1;
    bool failed_ = false;
    bool finished_ = false;
    bool discard_ = false;
    uint64_t framesAdded_ = 0;

    RecordedAudioTimeline timeline_;
    std::vector<StereoFrame> pendingAudio_;   // placed, not yet taken by ffmpeg
    size_t pendingAudioSent_ = 0;             // bytes of pendingAudio_ already written
    std::deque<std::unique_ptr<DisplayFrame>> pendingFrames_;
    std::vector<uint8_t> rgb_;                // the front frame in RGB
    size_t rgbSent_ = 0;                      // bytes of rgb_ already written
    bool rgbReady_ = false;
    std::string messages_;                    // what ffmpeg said on its error output
    struct SavedPipeSignal;
    std::unique_ptr<SavedPipeSignal> savedPipeSignal_;
};
