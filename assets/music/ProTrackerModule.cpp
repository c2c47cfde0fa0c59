/*
 * Builds a module in memory and flattens it into the bytes of the file. Samples and patterns are
 * added first and hand back the numbers that cells and the order list refer to; Serialise then
 * writes header, order list, patterns and sample data in that fixed sequence. Limits are checked
 * on the way, and a breach throws instead of yielding a partial file.
 */
#include "assets/music/ProTrackerModule.h"

#include <stdexcept>

namespace ProTracker {

// The note is the index into the table, and twelve steps up halve the period: note 0 gives 856,
// note 12 gives 428, note 24 gives 214.
int PeriodOfNote(int note) {
    // Amiga periods at finetune 0, C-1 to B-3.
    static constexpr int Periods[36] = {
        856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
        302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
    };
    if (note < LowestNote || note > HighestNote) {
        throw std::runtime_error("note outside C-1..B-3: " + std::to_string(note));
    }
    return Periods[note];
}

}  // namespace ProTracker

namespace {

// Keeps the low 16 bits, high byte first: 856 is 0x358 and becomes 03 58. Callers must have ruled
// out larger values.
void PutBigEndianWord(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Fills exactly `width` bytes, because the fields after it are found by offset. Longer text is
// cut, and text that fills the field gets no terminating zero.
void PutPaddedText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    }
}

void CheckSample(const ProTrackerSample& sample) {
    const size_t length = sample.Data.size();
    // The header counts length in 16-bit words, so an odd byte could not be expressed and 131070
    // bytes is the most that fits.
    if (length % 2 != 0 || length / 2 > 0xFFFF) {
        throw std::runtime_error("sample length must be even and below 128 KiB: " + sample.Name);
    }
    if (sample.Volume < 0 || sample.Volume > 64) {
        throw std::runtime_error("sample volume outside 0..64: " + sample.Name);
    }
    // The sign tests are needed beside the sum: a start of -2 with a length of 4 adds up to 2 and
    // would pass as inside the sample.
    if (sample.LoopStart % 2 != 0 || sample.LoopLength % 2 != 0 || sample.LoopStart < 0 || sample.LoopLength < 0 ||
        static_cast<size_t>(sample.LoopStart + sample.LoopLength) > length) {
        throw std::runtime_error("sample loop must be even and inside the sample: " + sample.Name);
    }
}

void PutCell(std::vector<uint8_t>& out, const ProTrackerCell& cell) {
    const int period = cell.note < 0 ? 0 : ProTracker::PeriodOfNote(cell.note);
    if (cell.sample < 0 || cell.sample > ProTracker::SampleSlots || cell.effect < 0 || cell.effect > 15 ||
        cell.parameter < 0 || cell.parameter > 255) {
        throw std::runtime_error("pattern cell out of range");
    }
    // The sample number is split around the 12-bit period. Sample 17 (0x11) on note 0 (period
    // 0x358) with effect 0xC and parameter 64 gives 13 58 1C 40.
    out.push_back(static_cast<uint8_t>((cell.sample & 0xF0) | (period >> 8)));
    out.push_back(static_cast<uint8_t>(period & 0xFF));
    out.push_back(static_cast<uint8_t>(((cell.sample & 0x0F) << 4) | cell.effect));
    out.push_back(static_cast<uint8_t>(cell.parameter));
}

}  // namespace

int ProTrackerModule::AddSample(ProTrackerSample sample) {
    if (Samples.size() >= ProTracker::SampleSlots) {
        throw std::runtime_error("a module holds at most 31 samples");
    }
    CheckSample(sample);
    Samples.push_back(std::move(sample));
    // The size after the push is the one-based number, which leaves 0 free to mean no sample in a
    // cell.
    return static_cast<int>(Samples.size());
}

int ProTrackerModule::AddPattern(const ProTrackerPattern& pattern) {
    for (size_t i = 0; i < Patterns.size(); ++i) {
        if (Patterns[i] == pattern) {
            return static_cast<int>(i);
        }
    }
    Patterns.push_back(pattern);
    return static_cast<int>(Patterns.size() - 1);
}

std::vector<uint8_t> ProTrackerModule::Serialise() const {
    if (Orders.empty() || Orders.size() > ProTracker::MaxOrders) {
        throw std::runtime_error("the order list needs 1..128 entries");
    }
    if (Patterns.size() > ProTracker::MaxPatterns) {
        throw std::runtime_error("more than 64 patterns");
    }
    std::vector<uint8_t> out;
    PutPaddedText(out, Title, 20);
    for (int slot = 0; slot < ProTracker::SampleSlots; ++slot) {
        if (slot < static_cast<int>(Samples.size())) {
            const ProTrackerSample& sample = Samples[slot];
            // Samples is a public member, so an entry may have been changed since AddSample
            // checked it; the narrowing below relies on these limits.
            CheckSample(sample);
            PutPaddedText(out, sample.Name, 22);
            PutBigEndianWord(out, static_cast<int>(sample.Data.size() / 2));
            out.push_back(0);  // finetune 0
            out.push_back(static_cast<uint8_t>(sample.Volume));
            // An unlooped sample has loop start 0 and loop length one word.
            PutBigEndianWord(out, sample.LoopLength > 0 ? sample.LoopStart / 2 : 0);
            PutBigEndianWord(out, sample.LoopLength > 0 ? sample.LoopLength / 2 : 1);
        } else {
            // Empty slots still take their 30 bytes, which keeps the order list at a fixed place
            // in the file.
            PutPaddedText(out, "", 22);
            PutBigEndianWord(out, 0);
            out.push_back(0);
            out.push_back(0);
            PutBigEndianWord(out, 0);
            PutBigEndianWord(out, 1);
        }
    }
    out.push_back(static_cast<uint8_t>(Orders.size()));
    // 127 marks a ProTracker module; players that see another value take it for Noisetracker,
    // which reads Fxx above 31 as a speed. The loop itself is the jump at the end of the song.
    out.push_back(127);
    for (int i = 0; i < ProTracker::MaxOrders; ++i) {
        // The table has 128 entries whatever the song's length. The unused ones name pattern 0, so
        // the check below also fails when there are no patterns.
        const int pattern = i < static_cast<int>(Orders.size()) ? Orders[i] : 0;
        if (pattern < 0 || pattern >= static_cast<int>(Patterns.size())) {
            throw std::runtime_error("order list names a missing pattern");
        }
        out.push_back(static_cast<uint8_t>(pattern));
    }
    PutPaddedText(out, "M.K.", 4);
    for (const ProTrackerPattern& pattern : Patterns) {
        for (const auto& row : pattern.Rows) {
            for (const ProTrackerCell& cell : row) {
                PutCell(out, cell);
            }
        }
    }
    // The data follows in slot order with no separators; a reader finds the borders from the
    // lengths in the header.
    for (const ProTrackerSample& sample : Samples) {
        for (int8_t value : sample.Data) {
            out.push_back(static_cast<uint8_t>(value));
        }
    }
    return out;
}
