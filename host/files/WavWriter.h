#pragma once
// Writes the machine's audio to a WAV file: PCM, 48 kHz, 16-bit, stereo, little-endian. The
// header's sizes are written when the file is closed, so frames can be appended as they come.
// The file is written under a temporary name and takes its own only when Close succeeds: a
// failed or interrupted run leaves no WAV file, rather than one cut short (a device, FIFO or
// terminal is written straight, with the largest sizes in its header: host/files/PartialFile.h).
//
// Usage:
//     WavWriter wav;
//     if (!wav.Open("show.wav", error)) ...;
//     wav.Write(frames, count);      // as often as audio arrives
//     if (!wav.Close(error)) ...;     // fills in the sizes, renames it to "show.wav"
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/files/PartialFile.h"
#include "machine/StereoFrame.h"

class WavWriter {
public:
    static constexpr int HeaderBytes = 44;

    WavWriter() = default;
    ~WavWriter();  // not closed: the file is removed
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path, std::string& error);
    void Write(const StereoFrame* frames, size_t count);
    bool Close(std::string& error);  // Finish, then Commit
    // The sizes filled in and the file closed, under its temporary name; Commit names it.
    bool Finish(std::string& error);
    bool Commit(std::string& error);

    bool IsOpen() const { return file_ != nullptr; }
    bool Failed() const { return failedErrno_ != 0; }  // a write failed: Close will say why

private:
    bool WriteHeader();
    std::FILE* file_ = nullptr;
    PartialFile output_;
    uint64_t framesWritten_ = 0;
    int failedErrno_ = 0;  // the first write that failed (0: none)
    bool seekable_ = true;  // false: a FIFO or terminal, whose header cannot be written again
};
