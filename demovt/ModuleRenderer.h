#pragma once
// A module rendered one tick at a time by libxmp, at 48 kHz, 16-bit stereo.
//
// Usage:
//     std::string error;
//     auto music = ModuleRenderer::Load(bytes, error);   // null, with error set, when libxmp refuses
//     music->Start();                                     // from the first order
//     RenderedTick tick = music->RenderTick();            // one xmp_play_frame
//     Play(tick.samples);                                 // libxmp's own buffer, not copied
//
// A tick lasts as long as its samples: libxmp makes 2.5 / BPM seconds of them, rounded down to
// whole samples, and follows every tempo change. A module that ends goes on at its restart
// position (libxmp loops it). Start() also reseeds the C library generator that libxmp draws its
// random vibrato and tremolo waveforms from, so the same module renders the same samples in every
// run, provided nothing else in the process draws from rand() meanwhile.
//
// A renderer that nobody listens to need not mix: SetMixing(false) mutes every channel, which
// libxmp then leaves out of its mix, and the ticks go on exactly as they would (the same
// positions, tempos and lengths), their samples silence.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "demovt/CueSheet.h"
#include "machine/Clock.h"
#include "machine/StereoFrame.h"

struct RenderedTick {
    int order = 0;        // position in the order list of the tick just rendered
    int row = 0;
    int tickInRow = 0;    // 0 for the first tick of a row
    int speed = 0;        // ticks a row
    int bpm = 0;
    int loopCount = 0;    // how often the module has ended and gone on at its restart position
    std::span<const StereoFrame> samples;  // valid until the next RenderTick or Start
};

enum class Interpolation : uint8_t { Nearest = 0, Linear = 1, Spline = 2 };

class ModuleRenderer {
public:
    static constexpr int SampleRate = AudioSampleRate;

    static std::unique_ptr<ModuleRenderer> Load(std::span<const uint8_t> moduleBytes, std::string& error);
    ~ModuleRenderer();
    ModuleRenderer(const ModuleRenderer&) = delete;
    ModuleRenderer& operator=(const ModuleRenderer&) = delete;

    void Start();
    RenderedTick RenderTick();

    // Mixing settings; they take effect from the next tick on.
    void SetVolumePercent(int percent);      // 0..100
    void SetStereo(bool stereo);             // false: both sides get the same mix
    void SetInterpolation(Interpolation interpolation);
    // Whether the ticks' samples are mixed (by default they are); unmixed, they are silence.
    void SetMixing(bool mixing);

    std::string Title() const;
    int Channels() const;

    // The order list as it plays: for each position, its pattern (-1 where it plays none) and
    // that pattern's rows (64 in a ProTracker module; other formats may have fewer).
    // `playedRows`: bit r set when playback can reach row r (0..63) there, following the order
    // list, pattern breaks and position jumps from the first order and the restart position.
    // It errs towards played: a row it clears is never played.
    std::vector<CueOrder> OrderList() const;
    // Where playback goes on once the module has ended (0 when the module names none it has).
    int RestartPosition() const;

private:
    explicit ModuleRenderer(void* context);
    void* context_;  // xmp_context
    std::vector<StereoFrame> silence_;  // the tick that stands in when libxmp renders none
    int volumePercent_ = 100;
    bool stereo_ = true;
    Interpolation interpolation_ = Interpolation::Linear;
    bool mixing_ = true;
    int defaultSeparation_ = -1;  // libxmp's stereo separation, known once the player has started
};
