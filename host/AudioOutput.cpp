/*
 * Plays stereo frames from a ring through an SDL device, which pulls them by callback on its own
 * thread. With no ring set, or one that runs short, silence fills the gap. Open leaves the device
 * paused, so nothing sounds until SetRunning(true).
 */
#include "host/AudioOutput.h"

#include <SDL.h>

#include <cstring>

static_assert(sizeof(StereoFrame) == 4, "the ring's frames are the device's interleaved samples");

void AudioOutput::FillFromRing(AudioRing& ring, uint8_t* stream, int bytes) {
    const size_t frames = size_t(bytes) / sizeof(StereoFrame);
    const size_t taken = ring.Read(reinterpret_cast<StereoFrame*>(stream), frames);
    // Zero is silence in signed samples: when 4096 bytes ask for 1024 frames and the ring gives
    // 1000, the last 96 bytes are cleared.
    std::memset(stream + taken * sizeof(StereoFrame), 0, size_t(bytes) - taken * sizeof(StereoFrame));
}

void AudioOutput::Callback(void* output, uint8_t* stream, int bytes) {
    AudioRing* ring = static_cast<AudioOutput*>(output)->ring_.load(std::memory_order_acquire);
    if (ring) FillFromRing(*ring, stream, bytes);
    else std::memset(stream, 0, size_t(bytes));
}

bool AudioOutput::Open(std::string& error) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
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
        error = SDL_GetError();
        // The error is copied before Close makes further SDL calls.
        Close();
        return false;
    }
    periodFrames_ = obtained.samples;
    running_ = false;
    return true;
}

void AudioOutput::Close() {
    // The device goes first, since its callback uses this object.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    running_ = false;
    // SDL counts initialisations, so the flag keeps a repeated Close from giving back more than
    // Open took.
    if (initialisedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialisedAudio_ = false;
}

void AudioOutput::SetRunning(bool running) {
    if (device_ == 0 || running == running_) return;
    SDL_PauseAudioDevice(device_, running ? 0 : 1);
    running_ = running;
}

std::string AudioOutput::DriverName() const {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "none";
}
