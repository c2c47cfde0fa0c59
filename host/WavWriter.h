#pragma once
// Writes the machine's audio to a WAV file: PCM, 48 kHz, 16-bit, stereo, little-endian. The
// header's sizes are written when the file is closed, so frames can be appended as they come.
//
// Usage:
//     WavWriter wav;
//     if (!wav.Open("show.wav", error)) ...;
//     wav.Write(frames, count);      // as often as audio arrives
//     if (!wav.Close(error)) ...;     // fills in the sizes
#include <cstdint>
#include <cstdio>
#include <string>

#include "machine/AudioRing.h"

class WavWriter {
public:
    static constexpr int HeaderBytes = 44;

    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path, std::string& error);
    void Write(const StereoFrame* frames, size_t count);
    bool Close(std::string& error);

    bool IsOpen() const { return file_ != nullptr; }
    uint64_t FramesWritten() const { return framesWritten_; }

private:
    bool WriteHeader();
    std::FILE* file_ = nullptr;
    std::string path_;
    uint64_t framesWritten_ = 0;
    bool failed_ = false;
};
