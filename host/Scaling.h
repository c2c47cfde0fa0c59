#pragma once
// How the 320 x 200 picture reaches a window of any size: at 4:3 (each pixel 1.2 times as tall
// as it is wide, as on the monitors of the time), as large as fits, centred with black bars.
//
// Sharpness: the picture is first enlarged by whole numbers (nearest neighbour, so every pixel
// stays a crisp block) to at least the size on screen, and only that large image is filtered
// linearly to the exact size. The filter then blends at most one screen pixel at each block edge.
// When the size on screen is itself a whole multiple (1600 x 1200, 3200 x 2400, ...), there is no
// filtering at all.
#include <cstddef>
#include <cstdint>
#include <vector>

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct ScalingPlan {
    ScreenRect picture;     // where the picture goes in the window; the rest is black
    int blockWidth = 1;     // the whole-number enlargement: each source pixel becomes
    int blockHeight = 1;    //   blockWidth x blockHeight pixels of the intermediate image
    bool exact = false;     // picture is exactly the intermediate size: no linear step
    int intermediateWidth() const { return 320 * blockWidth; }
    int intermediateHeight() const { return 200 * blockHeight; }
};

constexpr int SourceWidth = 320;
constexpr int SourceHeight = 200;

// The largest 4:3 rectangle that fits in the window, centred.
ScreenRect FitFourByThree(int windowWidth, int windowHeight);

// The whole plan. `maxTextureSize` bounds the intermediate image (a renderer limit).
ScalingPlan PlanScaling(int windowWidth, int windowHeight, int maxTextureSize = 16384);

// The same two steps done on the CPU, for windows without a graphics card behind them (a
// virtual display, a software renderer): the result is what a GPU's linear filter gives on the
// whole-number enlargement, sampled at pixel centres. Pixels are 32-bit, four 8-bit channels.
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
    int x = 0;      // and the columns x .. x + width - 1 in them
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
    void Invalidate();                      // the destination lost what was written before
    // Finds the changed rows itself, against a copy of the last source.
    void Scale(const uint32_t* source, uint32_t* destination, size_t destinationPitch,
               std::vector<RowBand>* written = nullptr);
    // Told them: `changed` holds one span for each of the 200 source rows, and every pixel
    // outside the spans equals that of the previous call's source.
    void Scale(const uint32_t* source, const ChangedSpan* changed, uint32_t* destination,
               size_t destinationPitch, std::vector<RowBand>* written = nullptr);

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
    std::vector<uint32_t> runOfColumn_;     // by output column: the run showing it
    std::vector<uint32_t> runStart_;        // by run: its first output column
    std::vector<uint32_t> previousSource_;  // the source of the last comparing call
    bool previousKnown_ = false;            // previousSource_ is the last call's source
    std::vector<size_t> firstColumnShowing_, lastColumnShowing_;  // by source column
    bool everythingDirty_ = true;
    std::vector<uint32_t> rowBuffers_[2];  // two scaled source rows, reused down the picture
    int bufferedRow_[2] = {-1, -1};
    std::vector<uint32_t> mixedRow_;       // the last output row that mixed two source rows
    size_t bufferedFrom_[2] = {0, 0}, bufferedTo_[2] = {0, 0};  // the output columns they hold
};
