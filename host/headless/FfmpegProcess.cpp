#include "host/headless/FfmpegProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/files/PartialFile.h"

extern char** environ;

namespace {

// The child's descriptors: the picture on 3, the sound on 4, its messages on 2.
constexpr int ChildVideoFd = 3;
constexpr int ChildAudioFd = 4;
constexpr size_t MessageTailBytes = 16 * 1024;

// Leaves -1 behind, so a second call does nothing and poll skips the entry.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A pipe whose ends are close-on-exec; the child's end moved above the numbers it is to take,
// so that no dup2 overwrites another.
bool MakePipe(int ends[2], bool childReads) {
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    int& childEnd = ends[childReads ? 0 : 1];
    // The copy takes the lowest free number from 10 up. Had the sound pipe's read end been 3,
    // putting the picture on 3 would have destroyed it before it was copied to 4.
    const int moved = ::fcntl(childEnd, F_DUPFD_CLOEXEC, 10);
    ::close(childEnd);
    childEnd = moved;
    return true;
}

}  // namespace

FfmpegProcess::FfmpegProcess() = default;

FfmpegProcess::~FfmpegProcess() {
    if (Running()) Kill();
}

bool FfmpegProcess::Start(const std::string& program, const std::vector<std::string>& arguments, std::string& error) {
    int video[2], audio[2], messages[2];
    if (!MakePipe(video, true)) {
        error = std::strerror(errno);
        return false;
    }
    if (!MakePipe(audio, true)) {
        error = std::strerror(errno);
        ::close(video[0]), ::close(video[1]);
        return false;
    }
    if (!MakePipe(messages, false)) {
        error = std::strerror(errno);
        ::close(video[0]), ::close(video[1]), ::close(audio[0]), ::close(audio[1]);
        return false;
    }
    // All of ours are close-on-exec, so ffmpeg gets only 0 to 4.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, messages[1], 2);
    posix_spawn_file_actions_adddup2(&actions, video[0], ChildVideoFd);
    posix_spawn_file_actions_adddup2(&actions, audio[0], ChildAudioFd);

    std::vector<std::string> args = arguments;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(video[0]), ::close(audio[0]), ::close(messages[1]);
    if (spawned != 0) {
        ::close(video[1]), ::close(audio[1]), ::close(messages[0]);
        error = spawned == ENOENT ? program + " not found (install ffmpeg)"
                                  : "cannot start " + program + ": " + std::strerror(spawned);
        return false;
    }
    child_ = pid;
    RegisterPartialFileWriter(pid);
    videoFd_ = video[1];
    audioFd_ = audio[1];
    messageFd_ = messages[0];
    for (int fd : {videoFd_, audioFd_, messageFd_}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

ssize_t FfmpegProcess::Write(Input input, const void* data, size_t bytes) {
    ReadMessages();
    // A write to an ffmpeg that has gone fails with EPIPE and raises SIGPIPE at this thread: held
    // back while it writes and taken if it came, so that it is a failed write here. A SIGPIPE of
    // any other cause (the reader of our standard output gone) still ends the program.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t n = ::write(input == Video ? videoFd_ : audioFd_, data, bytes);
    const int error = errno;
    if (n < 0 && error == EPIPE) {
        const timespec now{};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {}
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (n >= 0) return n;
    return error == EAGAIN || error == EINTR ? 0 : -1;
}

FfmpegProcess::Wait FfmpegProcess::WaitUntilWritable(bool video, bool audio, int limitMs) {
    pollfd fds[3] = {{video ? videoFd_ : -1, POLLOUT, 0}, {audio ? audioFd_ : -1, POLLOUT, 0}, {messageFd_, POLLIN, 0}};
    const int ready = ::poll(fds, 3, limitMs);
    if (ready < 0) return errno == EINTR ? Wait::Ready : Wait::Gone;
    if (ready == 0) return Wait::TimedOut;
    return (fds[0].revents | fds[1].revents) & (POLLERR | POLLHUP | POLLNVAL) ? Wait::Gone : Wait::Ready;
}

void FfmpegProcess::CloseInput(Input input) { CloseFd(input == Video ? videoFd_ : audioFd_); }

void FfmpegProcess::ReadMessages() {
    if (messageFd_ < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(messageFd_, buffer, sizeof buffer);
        if (n > 0) {
            messages_.append(buffer, size_t(n));
            // Keeps the newest part: 16384 bytes held plus 4096 read drops the oldest 4096.
            if (messages_.size() > MessageTailBytes) messages_.erase(0, messages_.size() - MessageTailBytes);
            continue;
        }
        if (n == 0) CloseFd(messageFd_);  // ffmpeg has closed its error output
        return;
    }
}

// Trailing white space goes first, so "a\nb\n" gives "b" and not an empty line.
std::string FfmpegProcess::LastMessageLine() const {
    std::string text = messages_;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    const size_t newline = text.find_last_of('\n');
    if (newline != std::string::npos) text.erase(0, newline + 1);
    return text;
}

// The inputs must close first, as their end tells ffmpeg to complete its file. Returns the raw
// waitpid status, not the exit code.
int FfmpegProcess::Finish() {
    CloseFd(videoFd_);
    CloseFd(audioFd_);
    // Its messages until it closes them, then its exit status.
    if (messageFd_ >= 0) ::fcntl(messageFd_, F_SETFL, ::fcntl(messageFd_, F_GETFL) & ~O_NONBLOCK);
    while (messageFd_ >= 0) ReadMessages();
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
    Reap();
    return status;
}

void FfmpegProcess::Kill() {
    CloseFd(videoFd_);
    CloseFd(audioFd_);
    CloseFd(messageFd_);
    ::kill(child_, SIGTERM);
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
    Reap();
}

void FfmpegProcess::Reap() {
    UnregisterPartialFileWriter(child_);
    child_ = -1;
}
