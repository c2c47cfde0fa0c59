#pragma once
// How the 320 x 200 picture reaches a window of any size: at 4:3 (each pixel 1.2 times as tall
// as it is wide, as on the monitors of the time), as large as fits, centred with black bars.
//
// Sharpness: the picture is first enlarged by whole numbers (nearest neighbour, so every pixel
// stays a crisp block) to at least the size on screen, and only that large image is filtered
// linearly to the exact size. The filter then blends at most one screen pixel at each block edge.
// When the size on screen is itself a whole multiple (1600 x 1200, 3200 x 2400, ...), there is no
// filtering at all.

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct ScalingPlan {
    ScreenRect picture;  // where the picture goes in the window; the rest is black
    int blockWidth = 1;  // the whole-number enlargement: each source pixel becomes
    int blockHeight = 1;  //   blockWidth x blockHeight pixels of the intermediate image
    bool exact = false;  // picture is exactly the intermediate size: no linear step
    int intermediateWidth() const { return 320 * blockWidth; }
    int intermediateHeight() const { return 200 * blockHeight; }
};

constexpr int SourceWidth = 320;
constexpr int SourceHeight = 200;

// The largest 4:3 rectangle that fits in the window, centred.
ScreenRect FitFourByThree(int windowWidth, int windowHeight);

// The whole plan. `maxTextureSize` bounds the intermediate image (a renderer limit).
ScalingPlan PlanScaling(int windowWidth, int windowHeight, int maxTextureSize = 16384);
