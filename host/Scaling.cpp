#include "host/Scaling.h"

#include <algorithm>

ScreenRect FitFourByThree(int windowWidth, int windowHeight) {
    if (windowWidth <= 0 || windowHeight <= 0) return {};
    ScreenRect rect;
    // 64-bit products: a 4:3 comparison of two window sides must not overflow.
    if (int64_t(windowWidth) * 3 >= int64_t(windowHeight) * 4) {
        rect.height = windowHeight;
        rect.width = int((int64_t(windowHeight) * 4 + 1) / 3);  // nearest whole pixel
        rect.width = std::min(rect.width, windowWidth);
    } else {
        rect.width = windowWidth;
        rect.height = int((int64_t(windowWidth) * 3 + 2) / 4);
        rect.height = std::min(rect.height, windowHeight);
    }
    rect.x = (windowWidth - rect.width) / 2;
    rect.y = (windowHeight - rect.height) / 2;
    return rect;
}

namespace {
int CeilDiv(int a, int b) { return (a + b - 1) / b; }
}

ScalingPlan PlanScaling(int windowWidth, int windowHeight, int maxTextureSize) {
    ScalingPlan plan;
    plan.picture = FitFourByThree(windowWidth, windowHeight);
    if (plan.picture.width == 0) return plan;
    // Round up, so that the linear step only ever shrinks (by less than one block): a shrink
    // samples at most two neighbouring blocks for each screen pixel.
    plan.blockWidth = std::clamp(CeilDiv(plan.picture.width, SourceWidth), 1,
                                 std::max(1, maxTextureSize / SourceWidth));
    plan.blockHeight = std::clamp(CeilDiv(plan.picture.height, SourceHeight), 1,
                                  std::max(1, maxTextureSize / SourceHeight));
    plan.exact = plan.intermediateWidth() == plan.picture.width &&
                 plan.intermediateHeight() == plan.picture.height;
    return plan;
}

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
            if (weight >= 256) tap.first = tap.second;  // all of the second
            else tap.weight = uint16_t(weight);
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
    bufferedRow_[0] = bufferedRow_[1] = -1;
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
}  // namespace

const uint32_t* SharpScaler::ScaledRow(const uint32_t* source, int sourceRow, int slot) {
    for (int i = 0; i < 2; ++i)
        if (bufferedRow_[i] == sourceRow) return rowBuffers_[i].data();
    uint32_t* out = rowBuffers_[slot].data();
    const uint32_t* row = source + size_t(sourceRow) * SourceWidth;
    for (const Run& run : runs_) {
        const uint32_t colour = run.tap.weight == 0 ? row[run.tap.first]
                                                    : Mix(row[run.tap.first], row[run.tap.second], run.tap.weight);
        out = std::fill_n(out, run.count, colour);
    }
    bufferedRow_[slot] = sourceRow;
    return rowBuffers_[slot].data();
}

void SharpScaler::Scale(const uint32_t* source, uint32_t* destination, size_t destinationPitch,
                        std::vector<RowBand>* written) {
    bufferedRow_[0] = bufferedRow_[1] = -1;  // a new source each call
    constexpr size_t SourcePixels = size_t(SourceWidth) * SourceHeight;
    // The changed columns of each source row, first to last (first > last: unchanged).
    int changedFirst[SourceHeight], changedLast[SourceHeight];
    for (int r = 0; r < SourceHeight; ++r) {
        const uint32_t* now = source + r * SourceWidth;
        const uint32_t* before = everythingDirty_ ? nullptr : previousSource_.data() + r * SourceWidth;
        int first = 0, last = SourceWidth - 1;
        if (before) {
            while (first < SourceWidth && now[first] == before[first]) ++first;
            while (last > first && now[last] == before[last]) --last;
        }
        changedFirst[r] = first;
        changedLast[r] = first < SourceWidth ? last : -1;
    }
    previousSource_.assign(source, source + SourcePixels);
    everythingDirty_ = false;
    if (written) written->clear();

    const Tap* previous = nullptr;
    for (size_t y = 0; y < rows_.size(); ++y) {
        const Tap& tap = rows_[y];
        const int first = std::min(changedFirst[tap.first], changedFirst[tap.second]);
        const int last = std::max(changedLast[tap.first], changedLast[tap.second]);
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
        // Inside a block, rows repeat (with the same changed columns): copy the one above.
        if (previous && previous->first == tap.first && previous->second == tap.second &&
            previous->weight == tap.weight) {
            std::copy(out - destinationPitch + x0, out - destinationPitch + x1, out + x0);
            continue;
        }
        previous = &tap;
        // The first row of a pair goes in the slot not holding the second, so both stay.
        const int firstSlot = bufferedRow_[0] == tap.second ? 1 : 0;
        const uint32_t* upper = ScaledRow(source, tap.first, firstSlot);
        if (tap.weight == 0) {
            std::copy(upper + x0, upper + x1, out + x0);
            continue;
        }
        const uint32_t* lower = ScaledRow(source, tap.second, 1 - (upper == rowBuffers_[1].data()));
        MixRows(upper + x0, lower + x0, out + x0, x1 - x0, tap.weight);
    }
}
