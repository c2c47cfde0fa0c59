#include "host/headless/VideoRecorder.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "host/core/PictureFit.h"

extern char** environ;

namespace {

// The child's descriptors: the picture on 3, the sound on 4, its messages on 2.
constexpr int ChildVideoFd = 3;
constexpr int ChildAudioFd = 4;
// Frames are handed to ffmpeg this many frames late, so the sound it reads alongside each
// frame has always arrived already: a tick's interrupt may be taken after the operation the
// program is in when it falls due (a whole show has them up to about two frames late), and its
// sound comes only then, though it is placed where it was heard. Only once a frame is handed
// over is the sound up to its end taken as complete, silence filling what no tick brought.
constexpr size_t VideoLagFrames = 16;
constexpr size_t MessageTailBytes = 16 * 1024;

std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

void RecordedAudioTimeline::PadTo(uint64_t end, std::vector<StereoFrame>& out) {
    if (end <= placed_) return;
    out.resize(out.size() + size_t(end - placed_));
    placed_ = end;
}

void RecordedAudioTimeline::Add(ClockTime heardAt, const StereoFrame* frames, size_t count,
                                std::vector<StereoFrame>& out) {
    uint64_t start = SampleAt(heardAt);
    PadTo(start, out);
    if (start < placed_) {
        const uint64_t overlap = placed_ - start;
        if (overlap >= count) return;
        frames += overlap;
        count -= size_t(overlap);
    }
    out.insert(out.end(), frames, frames + count);
    placed_ += count;
}

struct VideoRecorder::SavedPipeSignal {
    struct sigaction previous {};
};

VideoRecorder::VideoRecorder() : rgb_(size_t(SourceWidth) * SourceHeight * 3) {}

VideoRecorder::~VideoRecorder() {
    if (child_ > 0 && !finished_) Abort();
}

namespace {
enum class Container { Iso, Matroska, Other };

Container ContainerOf(const std::string& path) {
    const std::string extension = Lowercase(std::filesystem::path(path).extension().string());
    if (extension == ".mp4" || extension == ".m4v" || extension == ".mov") return Container::Iso;
    if (extension == ".mkv") return Container::Matroska;
    return Container::Other;
}
}  // namespace

std::string VideoRecorder::ScaleFilter(int width, int height) {
    const ScalingPlan plan = PlanScaling(width, height);
    // Whole blocks first: swscale's nearest neighbour repeats each pixel exactly.
    std::string filter = "scale=" + std::to_string(plan.intermediateWidth()) + ":" +
                         std::to_string(plan.intermediateHeight()) + ":flags=neighbor";
    // Then, for a size that is not whole blocks, one shrink by less than a block: each output
    // pixel mixes at most two neighbouring blocks.
    if (!plan.exact) {
        filter += ",scale=" + std::to_string(plan.picture.width) + ":" + std::to_string(plan.picture.height) +
                  ":flags=area";
    }
    if (plan.picture.width != width || plan.picture.height != height) {
        filter += ",pad=" + std::to_string(width) + ":" + std::to_string(height) + ":" + std::to_string(plan.picture.x) +
                  ":" + std::to_string(plan.picture.y) + ":black";
    }
    return filter + ",setsar=1";
}

std::string VideoRecorder::Unsuitable(const std::string& path, const RecordingSettings& settings) {
    if (settings.width % 2 || settings.height % 2 || settings.width <= 0 || settings.height <= 0)
        return "cannot record " + path + ": the size must be even, not " + std::to_string(settings.width) + "x" +
               std::to_string(settings.height);
    if (settings.lossless && !settings.discard && ContainerOf(path) == Container::Other)
        return "cannot record " + path + " lossless: name a .mkv, .mp4, .m4v or .mov file";
    return {};
}

std::vector<std::string> VideoRecorder::FfmpegArguments(const std::string& path, const RecordingSettings& settings) {
    std::vector<std::string> args = {
        "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        // Both inputs say what they are, so ffmpeg need not look ahead: by default it would
        // read seconds of sound before the first frame, more than the run has made by then.
        "-probesize", "32", "-analyzeduration", "0",
        "-f", "rawvideo", "-pix_fmt", "rgb24",
        "-video_size", std::to_string(SourceWidth) + "x" + std::to_string(SourceHeight),
        "-framerate", std::to_string(FrameRateNumerator) + "/" + std::to_string(FrameRateDenominator),
        "-i", "pipe:" + std::to_string(ChildVideoFd),
        "-probesize", "32", "-analyzeduration", "0",
        "-f", "s16le", "-ar", std::to_string(AudioSampleRate), "-ac", "2",
        "-i", "pipe:" + std::to_string(ChildAudioFd),
        "-map", "0:v", "-map", "1:a",
        "-vf", ScaleFilter(settings.width, settings.height),
    };
    auto add = [&args](std::initializer_list<const char*> more) {
        for (const char* arg : more) args.emplace_back(arg);
    };
    if (settings.discard) {
        add({"-f", "null", "-"});
        return args;
    }
    const Container container = ContainerOf(path);
    if (settings.lossless) {
        // libx264 at quantiser 0 on RGB itself decodes back to the very bytes sent (checked
        // against this ffmpeg); FFV1 does too but is slower and larger. The sound: FLAC where the
        // container takes it without ffmpeg's "experimental" flag, ALAC in the ISO family.
        add({"-c:v", "libx264rgb", "-preset", "veryfast", "-qp", "0", "-pix_fmt", "rgb24"});
        add({"-c:a", container == Container::Matroska ? "flac" : "alac"});
    } else if (container != Container::Other) {
        // H.264 4:2:0, which every player shows (the blocks keep the colour edges within one
        // pixel), and AAC; any other name gets ffmpeg's choice for it.
        add({"-c:v", "libx264", "-preset", "veryfast", "-tune", "animation", "-crf", "18", "-pix_fmt", "yuv420p",
             "-c:a", "aac", "-b:a", "192k"});
    }
    // The container said outright, not left to ffmpeg's guess from the temporary name.
    if (container == Container::Iso) {
        const std::string extension = Lowercase(std::filesystem::path(path).extension().string());
        add({"-f", extension == ".mov" ? "mov" : "mp4", "-movflags", "+faststart"});
    } else if (container == Container::Matroska) {
        add({"-f", "matroska"});
    }
    // "file:" keeps a name such as "-y", "pipe:1" or "http://x" a plain file name.
    args.push_back("file:" + path);
    return args;
}

bool VideoRecorder::Start(const std::string& path, const RecordingSettings& settings, std::string& error,
                          const std::string& program) {
    path_ = path;
    discard_ = settings.discard;
    error = Unsuitable(path, settings);
    if (!error.empty()) return false;
    // Shows now, before the run, that the folder takes the file.
    if (!settings.discard && !output_.Create(path, error)) return false;
    int video[2], audio[2], messages[2];
    if (::pipe2(video, O_CLOEXEC) != 0) {
        error = "cannot record " + path + ": " + std::strerror(errno);
        return false;
    }
    if (::pipe2(audio, O_CLOEXEC) != 0) {
        error = "cannot record " + path + ": " + std::strerror(errno);
        ::close(video[0]), ::close(video[1]);
        return false;
    }
    if (::pipe2(messages, O_CLOEXEC) != 0) {
        error = "cannot record " + path + ": " + std::strerror(errno);
        ::close(video[0]), ::close(video[1]), ::close(audio[0]), ::close(audio[1]);
        return false;
    }
    // The child's ends, moved above the numbers they are to take, so that no dup2 overwrites
    // another; all of ours are close-on-exec, so ffmpeg gets only 0 to 4.
    int childVideo = ::fcntl(video[0], F_DUPFD_CLOEXEC, 10);
    int childAudio = ::fcntl(audio[0], F_DUPFD_CLOEXEC, 10);
    int childMessages = ::fcntl(messages[1], F_DUPFD_CLOEXEC, 10);
    ::close(video[0]), ::close(audio[0]), ::close(messages[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childMessages, 2);
    posix_spawn_file_actions_adddup2(&actions, childVideo, ChildVideoFd);
    posix_spawn_file_actions_adddup2(&actions, childAudio, ChildAudioFd);

    std::vector<std::string> args = FfmpegArguments(output_.temporaryPath(), settings);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(childVideo), ::close(childAudio), ::close(childMessages);
    if (spawned != 0) {
        ::close(video[1]), ::close(audio[1]), ::close(messages[0]);
        error = spawned == ENOENT ? "cannot record " + path + ": " + program + " not found (install ffmpeg)"
                                  : "cannot record " + path + ": cannot start " + program + ": " + std::strerror(spawned);
        output_.Discard();
        return false;
    }
    child_ = pid;
    RegisterPartialFileWriter(pid);
    videoFd_ = video[1];
    audioFd_ = audio[1];
    messageFd_ = messages[0];
    for (int fd : {videoFd_, audioFd_, messageFd_}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // A write to an ffmpeg that has gone must fail with EPIPE, not end the program.
    savedPipeSignal_ = std::make_unique<SavedPipeSignal>();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &savedPipeSignal_->previous);
    return true;
}

void VideoRecorder::AddFrame(const DisplayFrame& frame) {
    if (child_ <= 0 || failed_) return;
    pendingFrames_.push_back(std::make_unique<DisplayFrame>(frame));
    ++framesAdded_;
    while (!failed_ && pendingFrames_.size() > VideoLagFrames) {
        // The sound up to the end of the frame handed over has all come: what is missing
        // there is silence.
        const uint64_t front = framesAdded_ - pendingFrames_.size();
        timeline_.PadTo(RecordedAudioTimeline::SampleAt(ClockTime(front + 1) * FrameDuration), pendingAudio_);
        Pump(PumpGoal::FrontFrame);
    }
}

void VideoRecorder::AddAudio(ClockTime heardAt, const StereoFrame* frames, size_t count) {
    if (child_ <= 0 || failed_) return;
    timeline_.Add(heardAt, frames, count, pendingAudio_);
    Pump(PumpGoal::None);
}

size_t VideoRecorder::SendableAudioBytes() const {
    // The sound never goes past the frames given so far: the end may still cut it there.
    const uint64_t limit = RecordedAudioTimeline::SampleAt(ClockTime(framesAdded_) * FrameDuration);
    const uint64_t pendingStart = timeline_.SamplesPlaced() - pendingAudio_.size();
    if (limit <= pendingStart) return 0;
    return size_t(std::min<uint64_t>(limit - pendingStart, pendingAudio_.size())) * sizeof(StereoFrame);
}

// Writes what ffmpeg takes: the sound placed so far, and with a frame goal the oldest pending
// frame. `goal` says what to wait for; without one, only what the pipes take at once is sent.
void VideoRecorder::Pump(PumpGoal goal) {
    for (;;) {
        ReadMessages();
        bool audioBlocked = false, videoBlocked = false;
        const size_t audioBytes = SendableAudioBytes();
        if (pendingAudioSent_ < audioBytes) {
            const ssize_t n = ::write(audioFd_, reinterpret_cast<const uint8_t*>(pendingAudio_.data()) + pendingAudioSent_,
                                      audioBytes - pendingAudioSent_);
            if (n > 0) {
                pendingAudioSent_ += size_t(n);
                const size_t whole = pendingAudioSent_ / sizeof(StereoFrame);
                if (whole >= 65536 || pendingAudioSent_ == pendingAudio_.size() * sizeof(StereoFrame)) {
                    pendingAudio_.erase(pendingAudio_.begin(), pendingAudio_.begin() + ptrdiff_t(whole));
                    pendingAudioSent_ -= whole * sizeof(StereoFrame);
                }
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                failed_ = true;
                return;
            } else {
                audioBlocked = true;
            }
        }
        const bool audioDone = pendingAudioSent_ >= SendableAudioBytes();
        if (goal == PumpGoal::FrontFrame && !pendingFrames_.empty()) {
            if (!rgbReady_) {
                FrameToRgb(*pendingFrames_.front(), rgb_.data());
                rgbReady_ = true;
                rgbSent_ = 0;
            }
            const ssize_t n = ::write(videoFd_, rgb_.data() + rgbSent_, rgb_.size() - rgbSent_);
            if (n > 0) {
                rgbSent_ += size_t(n);
                if (rgbSent_ == rgb_.size()) {
                    pendingFrames_.pop_front();
                    rgbReady_ = false;
                    return;
                }
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                failed_ = true;
                return;
            } else {
                videoBlocked = true;
            }
        }
        if (goal == PumpGoal::None) return;
        if (goal == PumpGoal::FrontFrame && pendingFrames_.empty()) return;
        if (goal == PumpGoal::AllAudio && audioDone) return;
        if (!videoBlocked && !audioBlocked) continue;  // progress made: try again at once
        // Every pipe with something to take is full: wait for ffmpeg to read, or to speak.
        pollfd fds[3] = {{goal == PumpGoal::FrontFrame ? videoFd_ : -1, POLLOUT, 0},
                         {audioDone ? -1 : audioFd_, POLLOUT, 0},
                         {messageFd_, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR) {
            failed_ = true;
            return;
        }
        if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLHUP | POLLNVAL)) {
            failed_ = true;
            return;
        }
    }
}

void VideoRecorder::ReadMessages() {
    if (messageFd_ < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(messageFd_, buffer, sizeof buffer);
        if (n > 0) {
            messages_.append(buffer, size_t(n));
            if (messages_.size() > MessageTailBytes) messages_.erase(0, messages_.size() - MessageTailBytes);
            continue;
        }
        if (n == 0) CloseFd(messageFd_);  // ffmpeg has closed its error output
        return;
    }
}

std::string VideoRecorder::FailureLine() const {
    std::string text = messages_;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    const size_t newline = text.find_last_of('\n');
    if (newline != std::string::npos) text.erase(0, newline + 1);
    return text;
}

bool VideoRecorder::Finish(std::string& error) {
    if (child_ <= 0) return true;
    if (finished_) return !failed_;
    // The sound ends with the last frame: padded with silence or cut there.
    const uint64_t end = RecordedAudioTimeline::SampleAt(ClockTime(framesAdded_) * FrameDuration);
    timeline_.PadTo(end, pendingAudio_);
    const uint64_t beyond = timeline_.SamplesPlaced() - end;
    pendingAudio_.resize(pendingAudio_.size() - size_t(std::min<uint64_t>(beyond, pendingAudio_.size())));
    while (!failed_ && !pendingFrames_.empty()) Pump(PumpGoal::FrontFrame);
    if (!failed_) Pump(PumpGoal::AllAudio);
    CloseFd(videoFd_);
    CloseFd(audioFd_);
    // Its messages until it closes them, then its exit status.
    if (messageFd_ >= 0) ::fcntl(messageFd_, F_SETFL, ::fcntl(messageFd_, F_GETFL) & ~O_NONBLOCK);
    while (messageFd_ >= 0) ReadMessages();
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
    UnregisterPartialFileWriter(child_);
    child_ = -1;
    finished_ = true;
    if (savedPipeSignal_) ::sigaction(SIGPIPE, &savedPipeSignal_->previous, nullptr);
    const bool exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (exitedCleanly && !failed_) return true;
    failed_ = true;
    const std::string temporary = output_.temporaryPath();
    output_.Discard();
    // A full disk is said as for any file; ffmpeg's words for it vary with where it noticed.
    for (int full : {ENOSPC, EFBIG, EDQUOT}) {
        if (messages_.find(std::strerror(full)) != std::string::npos) {
            error = "cannot write " + path_ + ": " + std::strerror(full);
            return false;
        }
    }
    if (messages_.find("Unable to find a suitable output format") != std::string::npos) {
        error = "ffmpeg could not record " + path_ + ": no video format has that extension (try .mp4 or .mkv)";
        return false;
    }
    std::string why = FailureLine();
    if (why.empty()) {
        why = WIFEXITED(status) ? "ffmpeg ended with exit code " + std::to_string(WEXITSTATUS(status))
                                : "ffmpeg ended by signal " + std::to_string(WTERMSIG(status));
    }
    // ffmpeg knows the file by its temporary name; the user by the one asked for.
    for (size_t at; !temporary.empty() && (at = why.find(temporary)) != std::string::npos;)
        why.replace(at, temporary.size(), path_);
    error = "ffmpeg could not record " + path_ + ": " + why;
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

void VideoRecorder::Abort() {
    CloseFd(videoFd_);
    CloseFd(audioFd_);
    CloseFd(messageFd_);
    ::kill(child_, SIGTERM);
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
    UnregisterPartialFileWriter(child_);
    child_ = -1;
    if (savedPipeSignal_) ::sigaction(SIGPIPE, &savedPipeSignal_->previous, nullptr);
    output_.Discard();
}
