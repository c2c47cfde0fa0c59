#pragma once
// A 4-channel ProTracker module ("M.K.", 31 sample slots) held in memory and written out as the
// file the players read. Only what the show's tune uses is modelled: one note, sample and effect
// per cell, 64-row patterns, 8-bit signed samples with an optional forward loop.
//
// Usage:
//     ProTrackerModule module;
//     module.Title = "my tune";
//     int bass = module.AddSample({"bass", data, 48, loopStart, loopLength});
//     int pattern = module.AddPattern(ProTrackerPattern{});   // equal patterns are shared
//     module.Orders.push_back(pattern);   // loop with a position jump (Bxx) at the end
//     std::vector<uint8_t> bytes = module.Serialise();
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ProTracker {

constexpr int Channels = 4;
constexpr int RowsPerPattern = 64;
constexpr int SampleSlots = 31;
constexpr int MaxOrders = 128;
constexpr int MaxPatterns = 64;  // "M.K." allows no more
constexpr int HeaderBytes = 20 + SampleSlots * 30 + 2 + MaxOrders + 4;

// Notes are semitones counted from C-1 (0) to B-3 (35), the range ProTracker can enter.
constexpr int LowestNote = 0;
constexpr int HighestNote = 35;
int PeriodOfNote(int note);

// Effect numbers as the format stores them.
enum Effect : uint8_t {
    Arpeggio = 0x0,
    PortamentoUp = 0x1,
    Vibrato = 0x4,
    SampleOffset = 0x9,  // start the sample 256 x parameter bytes in
    VolumeSlide = 0xA,
    PositionJump = 0xB,
    SetVolume = 0xC,
    PatternBreak = 0xD,
    Extended = 0xE,  // parameter high nibble selects: 0xC note cut after y ticks
    SetSpeed = 0xF,  // parameter below 32: ticks a row; 32 and above: tempo in BPM
};

}  // namespace ProTracker

struct ProTrackerCell {
    int note = -1;  // -1: no note
    int sample = 0;  // 0: none
    int effect = 0;
    int parameter = 0;
    bool HasEffect() const { return effect != 0 || parameter != 0; }
    bool operator==(const ProTrackerCell&) const = default;
};

struct ProTrackerPattern {
    std::array<std::array<ProTrackerCell, ProTracker::Channels>, ProTracker::RowsPerPattern> Rows{};
    bool operator==(const ProTrackerPattern&) const = default;
};

struct ProTrackerSample {
    std::string Name;
    std::vector<int8_t> Data;  // even length; the first two bytes stay zero as the format likes
    int Volume = 64;  // 0..64, the level a note starts at
    int LoopStart = 0;  // bytes, even
    int LoopLength = 0;  // bytes, even; 0 = not looped
};

class ProTrackerModule {
public:
    std::string Title;
    std::vector<ProTrackerSample> Samples;  // slot i + 1
    std::vector<ProTrackerPattern> Patterns;
    std::vector<int> Orders;  // pattern numbers, 1..128 of them

    // Returns the sample's number, 1..31.
    int AddSample(ProTrackerSample sample);
    // Returns the number of an equal pattern already stored, or of the new one.
    int AddPattern(const ProTrackerPattern& pattern);

    // The module file; throws std::runtime_error when the module breaks a limit of the format.
    std::vector<uint8_t> Serialise() const;
};
