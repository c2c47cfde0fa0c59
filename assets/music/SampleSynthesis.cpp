#include "assets/music/SampleSynthesis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace SampleSynthesis {
namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;

// xorshift32: a fixed noise source, so the drums are the same on every build.
class NoiseSource {
public:
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    uint32_t state_ = 0x2F6E2B1u;
};

// Scales the wave so that its largest excursion is `peak` of full scale and turns it into 8-bit
// data. Two zero bytes go in front: ProTracker plays the first word of a sample as its idle loop.
std::vector<int8_t> ToSampleData(const std::vector<double>& wave, double peak = 0.99) {
    double largest = 1e-12;
    for (double value : wave) {
        largest = std::max(largest, std::abs(value));
    }
    std::vector<int8_t> data(2, 0);
    for (double value : wave) {
        const double scaled = std::round(value / largest * peak * 127.0);
        data.push_back(static_cast<int8_t>(std::clamp(scaled, -127.0, 127.0)));
    }
    if (data.size() % 2 != 0) {
        data.push_back(0);
    }
    return data;
}

constexpr int LeadingZeros = 2;

// Soft saturation that keeps the drums punchy once normalised.
double Saturate(double value, double drive) { return std::tanh(value * drive) / std::tanh(drive); }

// A band-limited wave of `cycles` whole cycles over `length` samples: harmonic k has the
// amplitude amplitudeOf(k, sampleIndex). Partials at or above half the sample rate are dropped.
template <typename AmplitudeOf>
void AddHarmonics(std::vector<double>& wave, int offset, int length, double cycles, int harmonics,
                  AmplitudeOf amplitudeOf, double phaseOffset = 0.0) {
    for (int k = 1; k <= harmonics; ++k) {
        if (k * cycles / length >= 0.45) {
            break;
        }
        for (int n = 0; n < length; ++n) {
            const double phase = TwoPi * k * cycles * n / length + k * phaseOffset;
            wave[offset + n] += amplitudeOf(k, offset + n) * std::sin(phase);
        }
    }
}

}  // namespace

ProTrackerSample BassDrum() {
    const int length = static_cast<int>(0.32 * DrumSampleRate);
    std::vector<double> wave(length);
    NoiseSource noise;
    double phase = 0.0;
    for (int n = 0; n < length; ++n) {
        const double t = n / DrumSampleRate;
        // The pitch drops from about 190 Hz to 48 Hz within the first few hundredths.
        const double frequency = 48.0 + 142.0 * std::exp(-t / 0.028);
        phase += TwoPi * frequency / DrumSampleRate;
        const double body = std::sin(phase) * std::exp(-t / 0.16);
        const double click = noise.Next() * 0.35 * std::exp(-t / 0.0025);
        wave[n] = Saturate(body + click, 1.8) * std::min(1.0, (length - n) / (0.02 * DrumSampleRate));
    }
    return {"bass drum", ToSampleData(wave), 64, 0, 0};
}

ProTrackerSample Snare() {
    const int length = static_cast<int>(0.28 * DrumSampleRate);
    std::vector<double> wave(length);
    NoiseSource noise;
    double previous = 0.0;
    double phase = 0.0;
    for (int n = 0; n < length; ++n) {
        const double t = n / DrumSampleRate;
        phase += TwoPi * (180.0 + 60.0 * std::exp(-t / 0.01)) / DrumSampleRate;
        const double tone = std::sin(phase) * 0.55 * std::exp(-t / 0.045);
        // A first difference tilts the noise towards the top, where a snare's rattle sits.
        const double white = noise.Next();
        const double rattle = (white - 0.6 * previous) * 0.7 * std::exp(-t / 0.075);
        previous = white;
        wave[n] = Saturate(tone + rattle, 1.4) * std::min(1.0, (length - n) / (0.02 * DrumSampleRate));
    }
    return {"snare", ToSampleData(wave), 64, 0, 0};
}

namespace {

std::vector<double> MetallicNoise(int length, double decaySeconds) {
    std::vector<double> wave(length);
    NoiseSource noise;
    double previous = 0.0;
    double previousDifference = 0.0;
    for (int n = 0; n < length; ++n) {
        const double t = n / DrumSampleRate;
        const double white = noise.Next();
        const double difference = white - previous;  // twice differenced: only the hiss is left
        const double hiss = difference - previousDifference * 0.5;
        previous = white;
        previousDifference = difference;
        wave[n] = hiss * std::exp(-t / decaySeconds) * std::min(1.0, (length - n) / (0.01 * DrumSampleRate));
    }
    return wave;
}

}  // namespace

ProTrackerSample ClosedHiHat() {
    return {"hi-hat", ToSampleData(MetallicNoise(static_cast<int>(0.07 * DrumSampleRate), 0.016)), 64, 0, 0};
}

ProTrackerSample OpenHiHat() {
    return {"open hi-hat", ToSampleData(MetallicNoise(static_cast<int>(0.3 * DrumSampleRate), 0.09)), 64, 0, 0};
}

ProTrackerSample Bass() {
    // A saw through a low-pass that closes over the first 24 cycles, then one steady cycle loops.
    constexpr int Cycle = 64;
    constexpr int AttackCycles = 24;
    constexpr int Length = (AttackCycles + 1) * Cycle;
    constexpr double OpenCutoff = 14.0;  // in harmonics
    constexpr double ClosedCutoff = 3.5;
    auto cutoffAt = [](int n) {
        const double progress = std::min(1.0, static_cast<double>(n) / (AttackCycles * Cycle));
        return ClosedCutoff + (OpenCutoff - ClosedCutoff) * (1.0 - progress) * (1.0 - progress);
    };
    std::vector<double> wave(Length);
    AddHarmonics(wave, 0, Length, AttackCycles + 1, 31, [&](int k, int n) {
        const double ratio = k / cutoffAt(n);
        const double fundamentalBoost = k == 1 ? 1.6 : 1.0;
        return fundamentalBoost / k / std::sqrt(1.0 + ratio * ratio * ratio * ratio);
    });
    for (int n = 0; n < 24; ++n) {
        wave[n] *= n / 24.0;  // no click at the very start
    }
    return {"bass", ToSampleData(wave), 64, LeadingZeros + AttackCycles * Cycle, Cycle};
}

ProTrackerSample Lead() {
    // A pulse of a quarter duty, bright at the strike and mellower once it sustains.
    constexpr int Cycle = 32;
    constexpr int AttackCycles = 40;
    constexpr int Length = (AttackCycles + 1) * Cycle;
    constexpr double Duty = 0.25;
    auto brightnessAt = [](int n) {
        const double progress = std::min(1.0, static_cast<double>(n) / (AttackCycles * Cycle));
        return 5.0 + 7.0 * (1.0 - progress);
    };
    std::vector<double> wave(Length);
    AddHarmonics(wave, 0, Length, AttackCycles + 1, 14, [&](int k, int n) {
        const double ratio = k / brightnessAt(n);
        return std::sin(std::numbers::pi * k * Duty) / k / (1.0 + ratio * ratio);
    });
    for (int n = 0; n < 16; ++n) {
        wave[n] *= n / 16.0;
    }
    return {"lead", ToSampleData(wave), 64, LeadingZeros + AttackCycles * Cycle, Cycle};
}

namespace {

// Root cycles in one loop: a multiple of 4 and of 10, so that the just major third (5/4), minor
// third (6/5) and fifth (3/2) all fit whole; 120 cycles of 32 samples make a 3840-sample loop,
// and a voice one cycle sharp beats about twice a second at C-2.
constexpr int PadRootCycles = 120;
constexpr int PadLoop = PadRootCycles * 32;

ProTrackerSample ChordPad(const char* name, double thirdRatio) {
    std::vector<double> wave(2 * PadLoop);
    const double voices[] = {1.0, thirdRatio, 1.5, 2.0};
    const double levels[] = {1.0, 0.8, 0.8, 0.45};
    for (int v = 0; v < 4; ++v) {
        const double cycles = PadRootCycles * voices[v];
        for (double detune : {0.0, 1.0}) {
            // Both halves are the same periodic wave; the envelope is put on the first half later.
            AddHarmonics(
                wave, 0, 2 * PadLoop, 2 * (cycles + detune), 6,
                [&](int k, int) { return levels[v] / (k * k * 0.6 + 0.4); }, 0.7 * v + detune);
        }
    }
    for (int n = 0; n < PadLoop; ++n) {
        const double rise = static_cast<double>(n) / PadLoop;
        wave[n] *= std::sin(rise * std::numbers::pi / 2.0);  // a slow swell into the loop
    }
    return {name, ToSampleData(wave), 64, LeadingZeros + PadLoop, PadLoop};
}

}  // namespace

ProTrackerSample MajorChordPad() { return ChordPad("pad major", 1.25); }

ProTrackerSample MinorChordPad() { return ChordPad("pad minor", 1.2); }

}  // namespace SampleSynthesis
