#include "host/core/SharpScaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::vector<SharpScaler::Tap> SharpScaler::TapsFor(int outputSize, int sourceSize, int blockSize) {
    std::vector<Tap> taps(size_t(std::max(outputSize, 0)));
    const int intermediateSize = sourceSize * blockSize;
    for (int x = 0; x < outputSize; ++x) {
        // Where the centre of output pixel x falls on the intermediate image, in texels.
        double u = (x + 0.5) * intermediateSize / outputSize - 0.5;
        u = std::clamp(u, 0.0, double(intermediateSize - 1));
        const int i0 = int(u);
        const int i1 = std::min(i0 + 1, intermediateSize - 1);
        Tap tap{uint16_t(i0 / blockSize), uint16_t(i1 / blockSize), 0};
        const int weight = int((u - i0) * 256 + 0.5);
        if (tap.first != tap.second) {
            if (weight >= 256)
                tap.first = tap.second;  // all of the second
            else
                tap.weight = uint16_t(weight);
        }
        if (tap.weight == 0) tap.second = tap.first;
        taps[size_t(x)] = tap;
    }
    return taps;
}

void SharpScaler::Prepare(const ScalingPlan& plan) {
    columns_ = TapsFor(plan.picture.width, SourceWidth, plan.blockWidth);
    rows_ = TapsFor(plan.picture.height, SourceHeight, plan.blockHeight);
    runs_.clear();
    for (const Tap& tap : columns_) {
        Run* last = runs_.empty() ? nullptr : &runs_.back();
        if (last && last->tap.first == tap.first && last->tap.second == tap.second && last->tap.weight == tap.weight)
            ++last->count;
        else
            runs_.push_back({tap, 1});
    }
    runOfColumn_.resize(columns_.size());
    runStart_.resize(runs_.size());
    for (size_t r = 0, x = 0; r < runs_.size(); ++r) {
        runStart_[r] = uint32_t(x);
        for (uint16_t i = 0; i < runs_[r].count; ++i) runOfColumn_[x++] = uint32_t(r);
    }
    // Which output columns show each source column (as the first or the second of a mix).
    firstColumnShowing_.assign(SourceWidth, columns_.size());
    lastColumnShowing_.assign(SourceWidth, 0);
    for (size_t x = 0; x < columns_.size(); ++x) {
        for (uint16_t c : {columns_[x].first, columns_[x].second}) {
            firstColumnShowing_[c] = std::min(firstColumnShowing_[c], x);
            lastColumnShowing_[c] = std::max(lastColumnShowing_[c], x);
        }
    }
    // A shrink below the source size leaves columns that no output column shows: give them the
    // nearest output column, so that a changed span still maps to a (harmless) range.
    for (int c = 0; c < SourceWidth; ++c) {
        if (firstColumnShowing_[c] < columns_.size()) continue;
        size_t x = 0;
        while (x + 1 < columns_.size() && columns_[x].second < c) ++x;
        firstColumnShowing_[c] = lastColumnShowing_[c] = x;
    }
    for (auto& buffer : rowBuffers_) buffer.assign(columns_.size(), 0);
    mixedRow_.assign(columns_.size(), 0);
    bufferedRow_[0] = bufferedRow_[1] = -1;
    previousKnown_ = false;
    Invalidate();
}

void SharpScaler::Invalidate() { everythingDirty_ = true; }

namespace {
// Mixes two pixels channel by channel, two channels at a time in one 32-bit word.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    const uint32_t redBlue = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8 & 0x00FF00FFu;
    const uint32_t alphaGreen = ((a >> 8 & 0x00FF00FFu) * keep + (b >> 8 & 0x00FF00FFu) * weight) & 0xFF00FF00u;
    return redBlue | alphaGreen;
}
// Separate pointers, so that the compiler may do several pixels at a time.
void MixRows(const uint32_t* __restrict first, const uint32_t* __restrict second, uint32_t* __restrict out,
             size_t width, uint32_t weight) {
    for (size_t x = 0; x < width; ++x) out[x] = Mix(first[x], second[x], weight);
}
// Rows go to a framebuffer that the display reads next, not this core: streaming stores write
// whole cache lines without first fetching them, and leave the cache to the work still to come.
void StreamRow(uint32_t* __restrict out, const uint32_t* __restrict in, size_t width) {
#if defined(__SSE2__)
    size_t x = 0;
    for (; x < width && (reinterpret_cast<uintptr_t>(out + x) & 15) != 0; ++x) out[x] = in[x];
    for (; x + 4 <= width; x += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)));
    for (; x < width; ++x) out[x] = in[x];
#else
    std::memcpy(out, in, width * sizeof(uint32_t));
#endif
}
void FinishStreaming() {
#if defined(__SSE2__)
    _mm_sfence();  // the streamed rows are in memory before anyone is told of them
#endif
}
}  // namespace

const uint32_t* SharpScaler::ScaledRow(const uint32_t* source, int sourceRow, int keepRow, size_t x0, size_t x1) {
    int slot = -1;
    for (int i = 0; i < 2; ++i) {
        if (bufferedRow_[i] != sourceRow) continue;
        if (bufferedFrom_[i] <= x0 && bufferedTo_[i] >= x1) return rowBuffers_[i].data();
        slot = i;  // this row, but too few of its columns
    }
    if (slot < 0) slot = bufferedRow_[0] == keepRow ? 1 : 0;
    if (bufferedRow_[slot] != sourceRow) bufferedFrom_[slot] = bufferedTo_[slot] = x0;
    // Whole runs, from the one showing x0 to the one showing x1 - 1; a span already held and
    // next to this one grows to cover both.
    size_t from = runStart_[runOfColumn_[x0]];
    size_t to = x1;
    const uint32_t* row = source + size_t(sourceRow) * SourceWidth;
    uint32_t* buffer = rowBuffers_[slot].data();
    size_t x = from;
    for (size_t r = runOfColumn_[x0]; x < to; ++r) {
        const Run& run = runs_[r];
        const uint32_t colour =
            run.tap.weight == 0 ? row[run.tap.first] : Mix(row[run.tap.first], row[run.tap.second], run.tap.weight);
        for (uint16_t i = 0; i < run.count; ++i) buffer[x++] = colour;
    }
    to = x;
    if (bufferedRow_[slot] == sourceRow && bufferedFrom_[slot] <= to && bufferedTo_[slot] >= from) {
        from = std::min(from, bufferedFrom_[slot]);
        to = std::max(to, bufferedTo_[slot]);
    }
    bufferedRow_[slot] = sourceRow;
    bufferedFrom_[slot] = from;
    bufferedTo_[slot] = to;
    return buffer;
}

void SharpScaler::Scale(const uint32_t* source, uint32_t* destination, size_t destinationPitch,
                        std::vector<RowBand>* written) {
    constexpr size_t SourcePixels = size_t(SourceWidth) * SourceHeight;
    ChangedSpan changed[SourceHeight];
    for (int r = 0; r < SourceHeight; ++r) {
        const uint32_t* now = source + r * SourceWidth;
        int first = 0, last = SourceWidth - 1;
        if (previousKnown_) {
            const uint32_t* before = previousSource_.data() + r * SourceWidth;
            while (first < SourceWidth && now[first] == before[first]) ++first;
            while (last > first && now[last] == before[last]) --last;
        }
        changed[r] = {int16_t(first), int16_t(first < SourceWidth ? last : -1)};
    }
    previousSource_.assign(source, source + SourcePixels);
    Scale(source, changed, destination, destinationPitch, written);
    previousKnown_ = true;
}

void SharpScaler::Scale(const uint32_t* source, const ChangedSpan* changed, uint32_t* destination,
                        size_t destinationPitch, std::vector<RowBand>* written) {
    bufferedRow_[0] = bufferedRow_[1] = -1;  // a new source each call
    previousKnown_ = false;  // unless the comparing Scale says otherwise
    const bool everything = everythingDirty_;
    everythingDirty_ = false;
    if (written) written->clear();
    auto spanOf = [&](int row) { return everything ? ChangedSpan{0, SourceWidth - 1} : changed[row]; };

    const Tap* previous = nullptr;
    size_t previousX0 = 0, previousX1 = 0;
    const uint32_t* previousRow = nullptr;  // what the row above was copied from
    for (size_t y = 0; y < rows_.size(); ++y) {
        const Tap& tap = rows_[y];
        const ChangedSpan upperSpan = spanOf(tap.first), lowerSpan = spanOf(tap.second);
        const int first = std::min(upperSpan.first, lowerSpan.first);
        const int last = std::max(upperSpan.last, lowerSpan.last);
        if (first > last) {
            previous = nullptr;
            continue;
        }
        // The output columns that show any of the changed source columns.
        const size_t x0 = firstColumnShowing_[size_t(first)];
        const size_t x1 = lastColumnShowing_[size_t(last)] + 1;
        if (written) {
            RowBand* band = written->empty() ? nullptr : &written->back();
            if (band && band->first + band->count == int(y)) {
                const int right = std::max(band->x + band->width, int(x1));
                band->x = std::min(band->x, int(x0));
                band->width = right - band->x;
                ++band->count;
            } else {
                written->push_back({int(y), 1, int(x0), int(x1 - x0)});
            }
        }
        uint32_t* out = destination + y * destinationPitch;
        // Inside a block, rows repeat (with the same changed columns): the row above again, from
        // the buffer it was made in rather than read back from the destination.
        if (previous && previous->first == tap.first && previous->second == tap.second &&
            previous->weight == tap.weight && previousX0 == x0 && previousX1 == x1) {
            StreamRow(out + x0, previousRow + x0, x1 - x0);
            continue;
        }
        previous = &tap;
        previousX0 = x0;
        previousX1 = x1;
        const uint32_t* upper = ScaledRow(source, tap.first, tap.second, x0, x1);
        if (tap.weight == 0) {
            previousRow = upper;
        } else {
            const uint32_t* lower = ScaledRow(source, tap.second, tap.first, x0, x1);
            MixRows(upper + x0, lower + x0, mixedRow_.data() + x0, x1 - x0, tap.weight);
            previousRow = mixedRow_.data();
        }
        StreamRow(out + x0, previousRow + x0, x1 - x0);
    }
    FinishStreaming();
}
