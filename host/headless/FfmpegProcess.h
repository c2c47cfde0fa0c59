#pragma once
// ffmpeg as a child process, apart from what is fed to it: started with posix_spawnp and an
// argument vector (no shell), the picture on its descriptor 3 and the sound on 4 (pipes written
// without blocking), its error output read as it comes, its end waited for. A write to an ffmpeg
// that has gone fails (its SIGPIPE is taken at the write) instead of ending the program; every
// signal that ends the program ends it before its partial file is removed
// (host/files/PartialFile.h).
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class FfmpegProcess {
public:
    enum Input { Video, Audio };

    FfmpegProcess();
    ~FfmpegProcess();  // still running: ended and waited for
    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;

    // Starts `program` (looked up in PATH) with `arguments`. False, with the reason ("ffmpeg not
    // found (install ffmpeg)", "cannot start ffmpeg: ..."), when it cannot be started.
    bool Start(const std::string& program, const std::vector<std::string>& arguments, std::string& error);
    bool Running() const { return child_ > 0; }

    // Writes what the pipe takes at once: the bytes taken (0: it is full), -1 when ffmpeg has
    // stopped reading.
    ssize_t Write(Input input, const void* data, size_t bytes);
    // Waits, at most `limitMs`, until a pipe asked for takes more or ffmpeg speaks.
    enum class Wait { Ready, TimedOut, Gone };
    Wait WaitUntilWritable(bool video, bool audio, int limitMs);
    // Ends one input: ffmpeg reads its end.
    void CloseInput(Input input);
    bool InputOpen(Input input) const { return (input == Video ? videoFd_ : audioFd_) >= 0; }

    // Ends both inputs, reads ffmpeg's messages to their end and waits for it: its wait status.
    int Finish();
    // Ends it at once (SIGTERM) and waits for it.
    void Kill();

    const std::string& Messages() const { return messages_; }  // the tail of its error output
    std::string LastMessageLine() const;

private:
    void ReadMessages();
    void Reap();

    pid_t child_ = -1;
    int videoFd_ = -1, audioFd_ = -1, messageFd_ = -1;
    std::string messages_;
};
