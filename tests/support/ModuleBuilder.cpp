/*
 * Collects orders, samples and pattern cells in vectors, then lays them out in one pass as a
 * ProTracker file. Cell edits go through At, which adds empty patterns up to the one named, so
 * patterns may be filled in any order. Build changes nothing in the builder, so more edits and
 * another Build can follow.
 */
#include "tests/support/ModuleBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// The format stores 16-bit values high byte first: 300 (0x12C) becomes 01 2C.
void PutBigEndian16(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = uint8_t(value >> 8);
    out[at + 1] = uint8_t(value);
}

}  // namespace

ModuleBuilder::ModuleBuilder() {
    EnsurePatterns(1);
    // 32 bytes a period: at C-2 a quiet, steady tone that every channel can share.
    AddSample(SquareWave(32, 48), 48, 0, 32);
}

ModuleBuilder& ModuleBuilder::SetOrders(const std::vector<int>& patterns) {
    if (patterns.empty() || patterns.size() > 128) throw std::invalid_argument("order list of 1..128 entries");
    orders_ = patterns;
    // Pattern numbers start at 0, so orders {0, 5, 2} need six patterns. Ones that exist keep
    // their cells.
    EnsurePatterns(*std::max_element(patterns.begin(), patterns.end()) + 1);
    return *this;
}

ModuleBuilder& ModuleBuilder::SetRestart(int position) {
    restart_ = position;
    return *this;
}

int ModuleBuilder::AddSample(const std::vector<int8_t>& data, int volume, int loopStart, int loopLength) {
    if (samples_.size() == 31) throw std::length_error("a module holds 31 samples");
    // Lengths are stored as a 16-bit count of two-byte words, so the largest is 0xFFFF words, or
    // 0x1FFFE bytes.
    if (data.size() % 2 != 0 || data.size() > 0x1FFFE) throw std::invalid_argument("sample length");
    samples_.push_back({data, volume, loopStart, loopLength});
    return int(samples_.size());
}

std::vector<int8_t> ModuleBuilder::SquareWave(int length, int amplitude) {
    std::vector<int8_t> wave(static_cast<size_t>(length));
    // The first half is positive and the rest negative: length 32 gives 16 bytes of each. The
    // amplitude has to fit a signed byte.
    for (int i = 0; i < length; ++i) wave[size_t(i)] = int8_t(i < length / 2 ? amplitude : -amplitude);
    return wave;
}

ModuleBuilder::Cell& ModuleBuilder::At(int pattern, int row, int channel) {
    if (pattern < 0 || row < 0 || row >= RowsPerPattern || channel < 0 || channel >= Channels)
        throw std::out_of_range("cell outside the module");
    EnsurePatterns(pattern + 1);
    return patterns_[size_t(pattern)][size_t(row * Channels + channel)];
}

void ModuleBuilder::EnsurePatterns(int count) {
    while (int(patterns_.size()) < count) patterns_.emplace_back(RowsPerPattern * Channels);
}

ModuleBuilder& ModuleBuilder::Note(int pattern, int row, int channel, int period, int sample,
                                   int effect, int parameter) {
    // Replaces the whole cell, so an effect set there earlier is lost. Call Note before Effect
    // when both go to one cell.
    At(pattern, row, channel) = {period, sample, effect, parameter};
    return *this;
}

ModuleBuilder& ModuleBuilder::Effect(int pattern, int row, int channel, int effect, int parameter) {
    Cell& cell = At(pattern, row, channel);
    cell.effect = effect;
    cell.parameter = parameter;
    return *this;
}

ModuleBuilder& ModuleBuilder::Speed(int pattern, int row, int ticksPerRow) {
    // Speed and Tempo share effect F, which tells them apart by value alone: a 32 here would be
    // read as a tempo. They also share channel 3, so on one row the later call replaces the
    // earlier.
    if (ticksPerRow < 1 || ticksPerRow > 31) throw std::invalid_argument("speed 1..31");
    return Effect(pattern, row, 3, 0xF, ticksPerRow);
}

ModuleBuilder& ModuleBuilder::Tempo(int pattern, int row, int bpm) {
    if (bpm < 32 || bpm > 255) throw std::invalid_argument("tempo 32..255");
    return Effect(pattern, row, 3, 0xF, bpm);
}

ModuleBuilder& ModuleBuilder::PositionJump(int pattern, int row, int order) {
    return Effect(pattern, row, 2, 0xB, order);
}

ModuleBuilder& ModuleBuilder::PatternBreak(int pattern, int row, int nextRow) {
    // Each decimal digit takes a nibble: row 25 becomes 2 * 16 + 5 = 37, which is 0x25.
    return Effect(pattern, row, 2, 0xD, (nextRow / 10) * 16 + nextRow % 10);
}

std::vector<uint8_t> ModuleBuilder::Build() const {
    constexpr size_t SampleHeaders = 20, OrderCount = 950, OrderList = 952, Signature = 1080,
                     FirstPattern = 1084, PatternBytes = RowsPerPattern * Channels * 4;
    size_t sampleBytes = 0;
    for (const Sample& s : samples_) sampleBytes += s.data.size();
    // The zero fill also serves as the content of unused sample headers and of order entries past
    // the list.
    std::vector<uint8_t> out(FirstPattern + patterns_.size() * PatternBytes + sampleBytes, 0);

    std::memcpy(out.data(), "module builder", 14);
    for (size_t i = 0; i < samples_.size(); ++i) {
        const Sample& s = samples_[i];
        size_t header = SampleHeaders + i * 30;
        std::snprintf(reinterpret_cast<char*>(&out[header]), 22, "sample %02d", int(i + 1) % 100);
        PutBigEndian16(out, header + 22, int(s.data.size() / 2));
        out[header + 24] = 0;  // finetune
        out[header + 25] = uint8_t(s.volume);
        PutBigEndian16(out, header + 26, s.loopStart / 2);
        // A loop length of one word is how the format marks a sample that does not loop, so 0 is
        // written as 1.
        PutBigEndian16(out, header + 28, s.loopLength > 0 ? s.loopLength / 2 : 1);
    }
    out[OrderCount] = uint8_t(orders_.size());
    out[OrderCount + 1] = uint8_t(restart_);
    for (size_t i = 0; i < orders_.size(); ++i) out[OrderList + i] = uint8_t(orders_[i]);
    std::memcpy(&out[Signature], "M.K.", 4);

    size_t at = FirstPattern;
    for (const std::vector<Cell>& pattern : patterns_) {
        for (const Cell& cell : pattern) {
            // The sample number is split, its high nibble beside the period's top four bits and
            // its low nibble beside the effect. Sample 1, period 428 (0x1AC), effect 0xF and
            // parameter 6 give 01 AC 1F 06.
            out[at] = uint8_t((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F));
            out[at + 1] = uint8_t(cell.period);
            out[at + 2] = uint8_t(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F));
            out[at + 3] = uint8_t(cell.parameter);
            at += 4;
        }
    }
    // Sample data follows the last pattern in header order without gaps, since a reader finds each
    // sample by adding up the lengths before it.
    for (const Sample& s : samples_) {
        std::memcpy(&out[at], s.data.data(), s.data.size());
        at += s.data.size();
    }
    return out;
}
