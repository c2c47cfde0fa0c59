#pragma once
// Builds small 4-channel ProTracker modules ("M.K.", 31 samples) in memory, for tests that need a
// real module with a known shape: which rows exist, where the tempo changes, where playback jumps.
//
// Usage:
//     ModuleBuilder module;                       // one pattern (0), order list {0}, sample 1
//     module.SetOrders({0, 1, 0});                // patterns 0 and 1 now exist
//     module.Note(0, 0, 0, ModuleBuilder::PeriodC2, 1);   // pattern 0, row 0, channel 0
//     module.Tempo(0, 16, 150);                   // Fxx with xx >= 32: 150 BPM from row 16 on
//     module.Speed(1, 0, 3);                      // Fxx with xx < 32: 3 ticks a row
//     module.PositionJump(1, 8, 0);               // Bxx: after row 8 of pattern 1, go to order 0
//     std::vector<uint8_t> bytes = module.Build(); // the file, ready for xmp_load_module_from_memory
//
// Every pattern has 64 rows; a cell holds a period (0 = no note), a sample number (0 = none) and
// one effect with its parameter. A new builder starts with sample 1, a short looped square wave,
// and plays at the ProTracker defaults: speed 6, 125 BPM (50 ticks a second). The restart
// position defaults to 0. Effect letters follow ProTracker: 0xB position jump, 0xD pattern break
// (its row is written in BCD as the format wants), 0xF speed or tempo, 0xE sub-effects.
#include <cstdint>
#include <vector>

class ModuleBuilder {
public:
    static constexpr int RowsPerPattern = 64;
    static constexpr int Channels = 4;
    static constexpr int PeriodC2 = 428;  // ProTracker period of C-2
    static constexpr int PeriodA2 = 254;

    ModuleBuilder();

    // Order list (1..128 entries of pattern numbers); patterns up to the highest one exist.
    ModuleBuilder& SetOrders(const std::vector<int>& patterns);
    ModuleBuilder& SetRestart(int position);

    // Adds a sample (8-bit signed data, even length); returns its number (1..31). A loop length of
    // 0 means not looped.
    int AddSample(const std::vector<int8_t>& data, int volume = 64, int loopStart = 0, int loopLength = 0);
    static std::vector<int8_t> SquareWave(int length, int amplitude);

    // One cell: a note with a sample, and optionally an effect in the same cell.
    ModuleBuilder& Note(int pattern, int row, int channel, int period, int sample,
                        int effect = 0, int parameter = 0);
    // An effect on a cell, keeping the note that is there.
    ModuleBuilder& Effect(int pattern, int row, int channel, int effect, int parameter);
    ModuleBuilder& Speed(int pattern, int row, int ticksPerRow);  // 1..31, on channel 3
    ModuleBuilder& Tempo(int pattern, int row, int bpm);          // 32..255, on channel 3
    ModuleBuilder& PositionJump(int pattern, int row, int order); // on channel 2
    ModuleBuilder& PatternBreak(int pattern, int row, int nextRow);  // on channel 2

    std::vector<uint8_t> Build() const;

private:
    struct Cell {
        int period = 0;
        int sample = 0;
        int effect = 0;
        int parameter = 0;
    };
    struct Sample {
        std::vector<int8_t> data;
        int volume = 64;
        int loopStart = 0;
        int loopLength = 0;
    };
    Cell& At(int pattern, int row, int channel);
    void EnsurePatterns(int count);

    std::vector<int> orders_{0};
    int restart_ = 0;
    std::vector<Sample> samples_;
    std::vector<std::vector<Cell>> patterns_;  // [pattern][row * Channels + channel]
};
