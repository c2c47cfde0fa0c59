#pragma once
// The machine's sound: 16-bit stereo sample frames at AudioSampleRate (machine/Clock.h), left
// then right, in host order (the layout libxmp mixes into).
#include <cstdint>

struct StereoFrame {
    int16_t left = 0;
    int16_t right = 0;
};
