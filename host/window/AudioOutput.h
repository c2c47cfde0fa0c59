#pragma once
// The sound card of the window: an SDL audio device at 48 kHz, 16-bit stereo, whose callback
// copies what the machine left in its audio ring and plays silence for whatever is missing. The
// callback runs on SDL's audio thread and touches the ring alone.
//
// The device opens paused. The machine thread starts it once the ring holds the buffering the
// pacer aims for, so that the first sound comes out at the time it was rendered for, and pauses
// it when the player has stopped and the ring has run dry.
//
// Usage:
//     AudioOutput audio;
//     if (!audio.Open(error)) ...;           // no device: the show runs silent
//     audio.Connect(ring);                   // silence until then
//     ... audio.SetRunning(true) from the machine thread ...
//     audio.Close();                          // also done by the destructor
#include <atomic>
#include <cstdint>
#include <string>

#include "host/window/AudioRing.h"
#include "host/window/WallClockPacer.h"
#include "machine/Clock.h"

class AudioOutput {
public:
    // One device period: 20 ms. A whole number of milliseconds, so that drivers that pace
    // themselves by millisecond sleeps (SDL's dummy driver) keep our rate.
    static constexpr int RequestedPeriodFrames = 960;

    AudioOutput() = default;
    ~AudioOutput() { Close(); }
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the default output device. False, with SDL's reason, when there is none.
    bool Open(std::string& error);
    // The ring the callback drains from now on.
    void Connect(AudioRing& ring) { ring_.store(&ring, std::memory_order_release); }
    void Close();
    bool IsOpen() const { return device_ != 0; }

    void SetRunning(bool running);
    bool Running() const { return running_; }

    int PeriodFrames() const { return periodFrames_; }
    // From the moment the callback takes a sample to the moment it is heard: the device's own
    // buffer, one period as SDL sizes it.
    ClockTime OutputLatency() const { return ClockTime(periodFrames_) * ClockUnitsPerSample; }

    // The device's own clock, as its latest callback left it (steady-clock wall time): what the
    // pacer follows. Any thread.
    AudioDevicePosition Position() const;

    // The callback's work, on its own so that it can be shown without a device.
    static void FillFromRing(AudioRing& ring, uint8_t* stream, int bytes);

private:
    static void Callback(void* output, uint8_t* stream, int bytes);

    void RecordPosition(uint64_t buffered, uint64_t frames);

    std::atomic<AudioRing*> ring_{nullptr};
    // The position under a sequence count (odd while the callback writes it), so that a reader
    // never mixes two callbacks' figures.
    std::atomic<uint64_t> positionSequence_{0};
    std::atomic<int64_t> positionWall_{0};
    std::atomic<uint64_t> positionFrames_{0};
    std::atomic<uint64_t> positionBuffered_{0};

    uint32_t device_ = 0;
    bool running_ = false;
    bool initialisedAudio_ = false;
    int periodFrames_ = RequestedPeriodFrames;
};
