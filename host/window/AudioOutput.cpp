/*
 * Feeds an SDL audio device from a ring and reports how far the device has got. SDL's audio thread
 * enters through Callback, which fills the device's buffer and then records the time, the frames
 * asked for so far and the level it found. Position lets other threads read those three figures
 * together without a lock. Open, Close and SetRunning work on plain members that the callback does
 * not touch.
 */
#include "host/window/AudioOutput.h"

#include "host/window/QuietStandardError.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

static_assert(sizeof(StereoFrame) == 4, "the ring's frames are the device's interleaved samples");

void AudioOutput::FillFromRing(AudioRing& ring, uint8_t* stream, int bytes) {
    const size_t frames = size_t(bytes) / sizeof(StereoFrame);
    const size_t taken = ring.Read(reinterpret_cast<StereoFrame*>(stream), frames);
    // Zero is silence in signed 16-bit sound. With 960 frames asked for and 700 taken, 2800 bytes
    // are sound and the last 1040 are cleared.
    std::memset(stream + taken * sizeof(StereoFrame), 0, size_t(bytes) - taken * sizeof(StereoFrame));
}

void AudioOutput::Callback(void* output, uint8_t* stream, int bytes) {
    auto* self = static_cast<AudioOutput*>(output);
    AudioRing* ring = self->ring_.load(std::memory_order_acquire);
    // Taken before the fill, which lowers the level by what it reads.
    const uint64_t buffered = ring ? ring->Available() : 0;
    if (ring)
        FillFromRing(*ring, stream, bytes);
    else
        std::memset(stream, 0, size_t(bytes));
    // Counts the frames the device asked for, silence included, so the total follows its clock
    // even when the ring runs short.
    self->RecordPosition(buffered, uint64_t(bytes) / sizeof(StereoFrame));
}

void AudioOutput::RecordPosition(uint64_t buffered, uint64_t frames) {
    const int64_t wall =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const uint64_t sequence = positionSequence_.load(std::memory_order_relaxed);
    // An odd count marks the figures as being written; the fence keeps their stores from being
    // seen ahead of it.
    positionSequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    positionWall_.store(wall, std::memory_order_relaxed);
    positionFrames_.store(positionFrames_.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
    positionBuffered_.store(buffered, std::memory_order_relaxed);
    positionSequence_.store(sequence + 2, std::memory_order_release);
}

AudioDevicePosition AudioOutput::Position() const {
    for (;;) {
        const uint64_t before = positionSequence_.load(std::memory_order_acquire);
        AudioDevicePosition position{positionWall_.load(std::memory_order_relaxed),
                                     positionFrames_.load(std::memory_order_relaxed),
                                     positionBuffered_.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        // Retries if a write was under way or came in between: a count of 6 that has become 7 or 8
        // discards the copy.
        if (!(before & 1) && positionSequence_.load(std::memory_order_relaxed) == before) return position;
    }
}


bool AudioOutput::Open(std::string& error) {
    Close();
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    // Set before the device is opened, so that Close undoes the initialisation on the failure path
    // too.
    initialisedAudio_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = AudioSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = RequestedPeriodFrames;
    wanted.callback = Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware wants, the ring stays 48 kHz.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        // Copied before Close, whose SDL calls could replace the message.
        error = SDL_GetError();
        Close();
        return false;
    }
    periodFrames_ = obtained.samples;
    running_ = false;
    return true;
}

void AudioOutput::Close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    running_ = false;
    if (initialisedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialisedAudio_ = false;
}

void AudioOutput::SetRunning(bool running) {
    if (device_ == 0 || running == running_) return;
    SDL_PauseAudioDevice(device_, running ? 0 : 1);
    running_ = running;
}
