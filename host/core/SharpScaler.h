#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/core/PictureFit.h"

// The CPU scaler of the window and the page: the two steps of host/core/PictureFit.h done on the
// CPU, for windows without a graphics card behind them (a virtual display, a software renderer)
// and for the page's canvas: the result is what a GPU's linear filter gives on the whole-number
// enlargement, sampled at pixel centres. Pixels are 32-bit, four 8-bit channels.
//
// Only what changed is scaled again: output pixels made only from source pixels equal to those
// of the previous call are left alone, and Scale reports the bands of output rows (with the
// columns in them) it wrote, so that only those need to reach the display. A caller that already
// knows which source columns changed in each row (it converted them) passes that and spares the
// scaler comparing the whole picture.
//
// Usage:
//     SharpScaler scaler;  scaler.Prepare(plan);
//     scaler.Scale(source320x200, destinationTopLeftOfPicture, destinationPitchInPixels, &bands);
//     scaler.Scale(source320x200, changedSpans[200], destination, pitch, &bands);
struct RowBand {
    int first = 0;  // output rows first .. first + count - 1
    int count = 0;
    int x = 0;  // and the columns x .. x + width - 1 in them
    int width = 0;
};

// The source columns first .. last of one row differ from the previous call; first > last: the
// row is as it was.
struct ChangedSpan {
    int16_t first = 0;
    int16_t last = -1;
};

class SharpScaler {
public:
    void Prepare(const ScalingPlan& plan);  // the next Scale writes every row
    void Invalidate();  // the destination lost what was written before
    // Finds the changed rows itself, against a copy of the last source.
    void Scale(const uint32_t* source, uint32_t* destination, size_t destinationPitch,
               std::vector<RowBand>* written = nullptr);
    // Told them: `changed` holds one span for each of the 200 source rows, and every pixel
    // outside the spans equals that of the previous call's source.
    void Scale(const uint32_t* source, const ChangedSpan* changed, uint32_t* destination, size_t destinationPitch,
               std::vector<RowBand>* written = nullptr);

    // One output column or row: a mix of two neighbouring source pixels, `weight` / 256 of
    // the second (0: the first alone).
    struct Tap {
        uint16_t first = 0;
        uint16_t second = 0;
        uint16_t weight = 0;
    };
    static std::vector<Tap> TapsFor(int outputSize, int sourceSize, int blockSize);

private:
    // Output columns as runs: `count` columns all showing the same tap.
    struct Run {
        Tap tap;
        uint16_t count = 0;
    };
    // Source row `sourceRow` scaled across at least the output columns x0 .. x1 - 1, kept in
    // one of two buffers; the buffer holding `keepRow` is not overwritten.
    const uint32_t* ScaledRow(const uint32_t* source, int sourceRow, int keepRow, size_t x0, size_t x1);

    std::vector<Tap> columns_, rows_;
    std::vector<Run> runs_;
    std::vector<uint32_t> runOfColumn_;  // by output column: the run showing it
    std::vector<uint32_t> runStart_;  // by run: its first output column
    std::vector<uint32_t> previousSource_;  // the source of the last comparing call
    bool previousKnown_ = false;  // previousSource_ is the last call's source
    std::vector<size_t> firstColumnShowing_, lastColumnShowing_;  // by source column
    bool everythingDirty_ = true;
    std::vector<uint32_t> rowBuffers_[2];  // two scaled source rows, reused down the picture
    int bufferedRow_[2] = {-1, -1};
    std::vector<uint32_t> mixedRow_;  // the last output row that mixed two source rows
    size_t bufferedFrom_[2] = {0, 0}, bufferedTo_[2] = {0, 0};  // the output columns they hold
};
