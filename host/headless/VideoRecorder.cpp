#include "host/headless/VideoRecorder.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
// Frames are handed to ffmpeg this many frames late, so the sound it reads alongside each
// frame has always arrived already: a tick's interrupt may be taken after the operation the
// program is in when it falls due (a whole show has them up to about two frames late), and its
// sound comes only then, though it is placed where it was heard. Only once a frame is handed
// over is the sound up to its end taken as complete, silence filling what no tick brought.
constexpr size_t VideoLagFrames = 16;
constexpr size_t FrameBytes = 320 * 200 * 3;

uint64_t SampleAtFrame(uint64_t frame) { return RecordedAudioTimeline::SampleAt(ClockTime(frame) * FrameDuration); }
}  // namespace

VideoRecorder::VideoRecorder() : rgb_(FrameBytes) {}

VideoRecorder::~VideoRecorder() {
    if (ffmpeg_.Running()) ffmpeg_.Kill();
}

bool VideoRecorder::Start(const std::string& path, const RecordingSettings& settings, std::string& error,
                          const std::string& program) {
    path_ = path;
    discard_ = settings.discard;
    struct stat info {};
    const bool exists = !settings.discard && ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        error = "cannot write " + path + ": " + std::strerror(EISDIR);
        return false;
    }
    error = UnsuitableRecording(path, settings);
    if (!error.empty()) return false;
    // A video is whole or absent, and most containers are finished by going back to their start:
    // one goes into a file, never into a stream that a reader takes as it comes.
    if (exists && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
        error = "cannot record " + path + ": it is a FIFO, a pipe or a socket; a video goes into a file";
        return false;
    }
    // Shows now, before the run, that the folder takes the file.
    if (!settings.discard && !output_.Create(path, error)) return false;
    // The container comes from the name asked for, not from a link's target or the temporary name.
    if (!ffmpeg_.Start(program, FfmpegArguments(path, output_.temporaryPath(), settings), error)) {
        error = "cannot record " + path + ": " + error;
        output_.Discard();
        return false;
    }
    lastTaken_ = std::chrono::steady_clock::now();
    return true;
}

void VideoRecorder::AddFrame(const DisplayFrame& frame) {
    if (!ffmpeg_.Running() || failed_) return;
    pendingFrames_.push_back(std::make_unique<DisplayFrame>(frame));
    ++framesAdded_;
    while (!failed_ && pendingFrames_.size() > VideoLagFrames) {
        // The sound up to the end of the frame handed over has all come: what is missing
        // there is silence.
        const uint64_t front = framesAdded_ - pendingFrames_.size();
        timeline_.PadTo(SampleAtFrame(front + 1), pendingAudio_);
        Pump(PumpGoal::FrontFrame);
    }
}

void VideoRecorder::AddAudio(ClockTime heardAt, std::span<const StereoFrame> samples) {
    if (!ffmpeg_.Running() || failed_) return;
    timeline_.Add(heardAt, samples, pendingAudio_);
    Pump(PumpGoal::None);
}

size_t VideoRecorder::SendableAudioBytes() const {
    // The sound never goes past the frames given so far: the end may still cut it there.
    const uint64_t limit = SampleAtFrame(framesAdded_);
    const uint64_t pendingStart = timeline_.SamplesPlaced() - pendingAudio_.size();
    if (limit <= pendingStart) return 0;
    return size_t(std::min<uint64_t>(limit - pendingStart, pendingAudio_.size())) * sizeof(StereoFrame);
}

// The placed sound ffmpeg takes at once. False when it has gone.
bool VideoRecorder::SendAudio(bool& blocked) {
    const size_t audioBytes = SendableAudioBytes();
    if (pendingAudioSent_ >= audioBytes) return true;
    const ssize_t n =
        ffmpeg_.Write(FfmpegProcess::Audio, reinterpret_cast<const uint8_t*>(pendingAudio_.data()) + pendingAudioSent_,
                      audioBytes - pendingAudioSent_);
    if (n < 0) return false;
    blocked = n == 0;
    if (n > 0) lastTaken_ = std::chrono::steady_clock::now();
    const size_t before = pendingAudioSent_ / sizeof(StereoFrame);
    pendingAudioSent_ += size_t(n);
    const size_t whole = pendingAudioSent_ / sizeof(StereoFrame);
    samplesSent_ += whole - before;
    if (whole >= 65536 || pendingAudioSent_ == pendingAudio_.size() * sizeof(StereoFrame)) {
        pendingAudio_.erase(pendingAudio_.begin(), pendingAudio_.begin() + ptrdiff_t(whole));
        pendingAudioSent_ -= whole * sizeof(StereoFrame);
    }
    return true;
}

// What ffmpeg takes at once of the oldest pending frame; `sent` once it has all of it.
bool VideoRecorder::SendFrontFrame(bool& blocked, bool& sent) {
    if (!rgbReady_) {
        FrameToRgb(*pendingFrames_.front(), rgb_.data());
        rgbReady_ = true;
        rgbSent_ = 0;
    }
    const ssize_t n = ffmpeg_.Write(FfmpegProcess::Video, rgb_.data() + rgbSent_, rgb_.size() - rgbSent_);
    if (n < 0) return false;
    blocked = n == 0;
    rgbSent_ += size_t(n);
    if (n > 0) lastTaken_ = std::chrono::steady_clock::now();
    if (rgbSent_ == rgb_.size()) {
        pendingFrames_.pop_front();
        rgbReady_ = false;
        sent = true;
    }
    return true;
}

// Writes what ffmpeg takes: the sound placed so far, and with a frame goal the oldest pending
// frame. `goal` says what to wait for; without one, only what the pipes take at once is sent.
void VideoRecorder::Pump(PumpGoal goal) {
    for (;;) {
        bool audioBlocked = false, videoBlocked = false, frameSent = false;
        if (!SendAudio(audioBlocked)) {
            failed_ = true;
            return;
        }
        const bool audioDone = pendingAudioSent_ >= SendableAudioBytes();
        if (goal == PumpGoal::None || pendingFrames_.empty()) return;
        if (!SendFrontFrame(videoBlocked, frameSent)) {
            failed_ = true;
            return;
        }
        if (frameSent) return;
        if (!videoBlocked && !audioBlocked) continue;  // progress made: try again at once
        // Every pipe with something to take is full: wait for ffmpeg to read, or to speak.
        if (!WaitForFfmpeg(true, !audioDone)) return;
    }
}

// The end: both streams are final now, each sent as ffmpeg takes it and ended as soon as all of
// it has gone. ffmpeg may want more of one stream before it takes more of the other (its muxer
// interleaves by time, its encoders hold packets back, by how much depends on the container):
// a stream held open with nothing more to come would leave it waiting there while the other
// waits on it.
void VideoRecorder::Drain() {
    while (!failed_) {
        bool audioBlocked = false, videoBlocked = false, frameSent = false;
        if (ffmpeg_.InputOpen(FfmpegProcess::Audio)) {
            if (!SendAudio(audioBlocked)) {
                failed_ = true;
                return;
            }
            if (pendingAudioSent_ >= SendableAudioBytes()) ffmpeg_.CloseInput(FfmpegProcess::Audio);
        }
        if (ffmpeg_.InputOpen(FfmpegProcess::Video)) {
            if (pendingFrames_.empty()) {
                ffmpeg_.CloseInput(FfmpegProcess::Video);
            } else if (!SendFrontFrame(videoBlocked, frameSent)) {
                failed_ = true;
                return;
            }
        }
        const bool audioOpen = ffmpeg_.InputOpen(FfmpegProcess::Audio);
        const bool videoOpen = ffmpeg_.InputOpen(FfmpegProcess::Video);
        if (!audioOpen && !videoOpen) return;
        if ((audioOpen && !audioBlocked) || (videoOpen && !videoBlocked)) continue;
        if (!WaitForFfmpeg(videoOpen, audioOpen)) return;
    }
}

// Waits for ffmpeg to take more. False, the recording failed, when it has gone or has taken
// nothing for StallLimit: an ffmpeg that stops reading (stopped, or stuck on its own output)
// must not hold the run for ever.
bool VideoRecorder::WaitForFfmpeg(bool video, bool audio) {
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(StallLimit - (steady_clock::now() - lastTaken_));
    if (left.count() > 0) {
        const FfmpegProcess::Wait wait = ffmpeg_.WaitUntilWritable(video, audio, int(left.count()) + 1);
        if (wait == FfmpegProcess::Wait::Gone) {
            failed_ = true;
            return false;
        }
        // Woken by a pipe or by its messages: the caller tries again.
        if (wait == FfmpegProcess::Wait::Ready || steady_clock::now() - lastTaken_ < StallLimit) return true;
    }
    stalled_ = failed_ = true;
    return false;
}

std::string VideoRecorder::FailureLine(int status) const {
    const std::string& messages = ffmpeg_.Messages();
    // A full disk is said as for any file; ffmpeg's words for it vary with where it noticed.
    for (int full : {ENOSPC, EFBIG, EDQUOT}) {
        if (messages.find(std::strerror(full)) != std::string::npos)
            return "cannot write " + path_ + ": " + std::strerror(full);
    }
    std::string why = ffmpeg_.LastMessageLine();
    if (why.empty()) {
        why = WIFEXITED(status) ? "ffmpeg ended with exit code " + std::to_string(WEXITSTATUS(status))
                                : "ffmpeg ended by signal " + std::to_string(WTERMSIG(status));
    }
    // ffmpeg knows the file by its temporary name; the user by the one asked for.
    const std::string& temporary = output_.temporaryPath();
    for (size_t at; !temporary.empty() && (at = why.find(temporary)) != std::string::npos;)
        why.replace(at, temporary.size(), path_);
    return "ffmpeg could not record " + path_ + ": " + why;
}

bool VideoRecorder::Finish(std::string& error) {
    if (finished_) return !failed_;
    if (!ffmpeg_.Running()) return true;
    // The sound ends with the last frame: padded with silence or cut there.
    timeline_.EndAt(SampleAtFrame(framesAdded_), pendingAudio_);
    Drain();
    finished_ = true;
    if (stalled_) {
        ffmpeg_.Kill();
        error = "ffmpeg could not record " + path_ + ": it took nothing for " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(StallLimit).count()) + " s";
        output_.Discard();
        return false;
    }
    const int status = ffmpeg_.Finish();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !failed_) return true;
    failed_ = true;
    error = FailureLine(status);
    output_.Discard();
    return false;
}

bool VideoRecorder::Commit(std::string& error) {
    if (discard_) return true;
    if (!finished_ || failed_) {
        error = "cannot write " + path_ + ": the recording did not finish";
        return false;
    }
    return output_.Commit(error);
}
