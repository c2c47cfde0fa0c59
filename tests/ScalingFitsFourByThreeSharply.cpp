// The picture's place and enlargement in windows of every shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/core/SharpScaler.h"

namespace {

struct FitCase {
    int windowWidth, windowHeight;
    ScreenRect picture;
};

TEST(ScalingFitsFourByThreeSharply, LargestCentredFourByThreeRectangle) {
    const FitCase cases[] = {
        {1600, 1200, {0, 0, 1600, 1200}},     // exactly 4:3
        {1920, 1080, {240, 0, 1440, 1080}},   // wide: bars left and right
        {800, 1000, {0, 200, 800, 600}},      // tall: bars above and below
        {1000, 700, {33, 0, 933, 700}},       // 933.33 rounds to 933, odd margin split down
        {641, 481, {0, 0, 641, 481}},         // 641 * 3 / 4 = 480.75 rounds to 481
        {1, 1, {0, 0, 1, 1}},
        {0, 600, {0, 0, 0, 0}},
        {600, -1, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowWidth << "x" << c.windowHeight);
        ScreenRect picture = FitFourByThree(c.windowWidth, c.windowHeight);
        EXPECT_EQ(picture, c.picture);
        EXPECT_LE(picture.x + picture.width, c.windowWidth < 0 ? 0 : c.windowWidth);
        EXPECT_LE(picture.y + picture.height, c.windowHeight < 0 ? 0 : c.windowHeight);
    }
}

TEST(ScalingFitsFourByThreeSharply, AspectStaysWithinHalfAPixelOfFourByThree) {
    for (int w = 50; w <= 4000; w += 37) {
        for (int h = 40; h <= 3000; h += 53) {
            ScreenRect picture = FitFourByThree(w, h);
            // Either it fills the width or the height: it is the largest that fits.
            ASSERT_TRUE(picture.width == w || picture.height == h) << w << "x" << h;
            ASSERT_NEAR(double(picture.width) * 3 / 4, picture.height, 0.76) << w << "x" << h;
        }
    }
}

struct PlanCase {
    int windowWidth, windowHeight;
    int blockWidth, blockHeight;
    bool exact;
};

TEST(ScalingFitsFourByThreeSharply, WholeNumberEnlargementNeverSmallerThanThePicture) {
    const PlanCase cases[] = {
        {1600, 1200, 5, 6, true},    // 5 x 6 blocks are 4:3 exactly: no filtering
        {3200, 2400, 10, 12, true},
        {1920, 1200, 5, 6, true},    // 1600 x 1200 with bars
        {1920, 1080, 5, 6, false},   // 1440 x 1080: shrink 1600 x 1200 by 0.9
        {640, 480, 2, 3, false},     // 640 x 600 shrunk in height only
        {960, 720, 3, 4, false},
        {320, 240, 1, 2, false},
        {200, 150, 1, 1, false},     // smaller than the source: a plain shrink
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowWidth << "x" << c.windowHeight);
        ScalingPlan plan = PlanScaling(c.windowWidth, c.windowHeight);
        EXPECT_EQ(plan.blockWidth, c.blockWidth);
        EXPECT_EQ(plan.blockHeight, c.blockHeight);
        EXPECT_EQ(plan.exact, c.exact);
        EXPECT_GE(plan.intermediateWidth(), plan.picture.width);
        EXPECT_GE(plan.intermediateHeight(), plan.picture.height);
        // Less than one block too large, so that the linear shrink mixes at most two blocks.
        if (plan.picture.width >= SourceWidth) {
            EXPECT_LT(plan.intermediateWidth() - plan.picture.width, SourceWidth);
            EXPECT_LT(plan.intermediateHeight() - plan.picture.height, SourceHeight);
        }
    }
}

TEST(ScalingFitsFourByThreeSharply, IntermediateImageRespectsTheTextureLimit) {
    ScalingPlan plan = PlanScaling(7680, 4320, 4096);  // 5760 x 4320 on screen
    EXPECT_LE(plan.intermediateWidth(), 4096);
    EXPECT_LE(plan.intermediateHeight(), 4096);
    EXPECT_EQ(plan.blockWidth, 12);
    EXPECT_EQ(plan.blockHeight, 20);
    EXPECT_FALSE(plan.exact);
    EXPECT_EQ(PlanScaling(100, 100, 100).blockWidth, 1);  // a limit below the source still draws
}

}  // namespace

// The CPU scaler against the two steps done literally: a nearest-neighbour enlargement by
// whole blocks, then a linear filter sampled at pixel centres.
namespace {

uint32_t Channel(uint32_t pixel, int shift) { return pixel >> shift & 255; }

std::vector<uint32_t> ReferenceScale(const std::vector<uint32_t>& source, const ScalingPlan& plan) {
    const int iw = plan.intermediateWidth(), ih = plan.intermediateHeight();
    auto intermediate = [&](int x, int y) { return source[size_t(y / plan.blockHeight) * 320 + x / plan.blockWidth]; };
    std::vector<uint32_t> out(size_t(plan.picture.width) * plan.picture.height);
    for (int y = 0; y < plan.picture.height; ++y) {
        double v = std::clamp((y + 0.5) * ih / plan.picture.height - 0.5, 0.0, double(ih - 1));
        int y0 = int(v), y1 = std::min(y0 + 1, ih - 1);
        double fy = v - y0;
        for (int x = 0; x < plan.picture.width; ++x) {
            double u = std::clamp((x + 0.5) * iw / plan.picture.width - 0.5, 0.0, double(iw - 1));
            int x0 = int(u), x1 = std::min(x0 + 1, iw - 1);
            double fx = u - x0;
            uint32_t pixel = 0;
            for (int shift : {24, 16, 8, 0}) {
                double top = Channel(intermediate(x0, y0), shift) * (1 - fx) + Channel(intermediate(x1, y0), shift) * fx;
                double bottom = Channel(intermediate(x0, y1), shift) * (1 - fx) + Channel(intermediate(x1, y1), shift) * fx;
                pixel |= uint32_t(top * (1 - fy) + bottom * fy + 0.5) << shift;
            }
            out[size_t(y) * plan.picture.width + x] = pixel;
        }
    }
    return out;
}

std::vector<uint32_t> NoisySource() {
    std::vector<uint32_t> source(64000);
    uint32_t state = 12345;
    for (uint32_t& pixel : source) {
        state = state * 1103515245u + 12345u;
        pixel = 0xFF000000u | (state >> 8 & 0xFFFFFF);
    }
    return source;
}

TEST(ScalingFitsFourByThreeSharply, CpuScalerMatchesEnlargementThenLinearStep) {
    const std::vector<uint32_t> source = NoisySource();
    for (auto [w, h] : {std::pair{800, 500}, {960, 720}, {1600, 1200}, {1440, 1080}, {333, 250}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const ScalingPlan plan = PlanScaling(w, h);
        SharpScaler scaler;
        scaler.Prepare(plan);
        // A wider destination than the picture: the scaler must keep to its pitch.
        const size_t pitch = size_t(plan.picture.width) + 7;
        std::vector<uint32_t> out(pitch * plan.picture.height, 0xDEADBEEF);
        scaler.Scale(source.data(), out.data(), pitch);
        const std::vector<uint32_t> reference = ReferenceScale(source, plan);
        int far = 0, padding = 0;
        for (int y = 0; y < plan.picture.height; ++y) {
            for (int x = 0; x < plan.picture.width; ++x) {
                const uint32_t a = out[y * pitch + x], b = reference[size_t(y) * plan.picture.width + x];
                for (int shift : {16, 8, 0}) far += std::abs(int(Channel(a, shift)) - int(Channel(b, shift))) > 2;
            }
            for (size_t x = size_t(plan.picture.width); x < pitch; ++x) padding += out[y * pitch + x] != 0xDEADBEEF;
        }
        EXPECT_EQ(far, 0);
        EXPECT_EQ(padding, 0);
        if (plan.exact) {  // 5 x 6 blocks, not one pixel mixed
            EXPECT_EQ(out[0], source[0]);
            EXPECT_EQ(out[5 * 6 * 0 + 4], source[0]);
            EXPECT_EQ(out[5 * pitch + 5], source[1]);
            EXPECT_EQ(out[6 * pitch], source[320]);
        }
    }
}

TEST(ScalingFitsFourByThreeSharply, CpuScalerRewritesOnlyRowsMadeFromChangedSourceRows) {
    std::vector<uint32_t> source = NoisySource();
    const ScalingPlan plan = PlanScaling(960, 720);  // 4 blocks of 720/200 = 3.6 rows each
    SharpScaler scaler;
    scaler.Prepare(plan);
    std::vector<uint32_t> out(size_t(960) * 720);
    std::vector<RowBand> bands;
    scaler.Scale(source.data(), out.data(), 960, &bands);
    ASSERT_EQ(bands.size(), 1u);  // the first call writes everything
    EXPECT_EQ(bands[0].first, 0);
    EXPECT_EQ(bands[0].count, 720);

    scaler.Scale(source.data(), out.data(), 960, &bands);
    EXPECT_TRUE(bands.empty());  // nothing changed

    source[100 * 320 + 17] ^= 0x00FFFFFF;  // one pixel of source row 100
    std::vector<uint32_t> before = out;
    scaler.Scale(source.data(), out.data(), 960, &bands);
    ASSERT_EQ(bands.size(), 1u);
    // Row 100's centre lands on output row 361, column 17's on 52; the pixels about them that
    // mix it in follow, and nothing else.
    EXPECT_LE(bands[0].first, 361);
    EXPECT_GE(bands[0].first + bands[0].count, 362);
    EXPECT_LE(bands[0].count, 5);
    EXPECT_LE(bands[0].x, 52);
    EXPECT_GE(bands[0].x + bands[0].width, 53);
    EXPECT_LE(bands[0].width, 4);
    int changedOutside = 0, changedInside = 0;
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 960; ++x) {
            const bool inside = y >= bands[0].first && y < bands[0].first + bands[0].count && x >= bands[0].x &&
                                x < bands[0].x + bands[0].width;
            const bool changed = out[y * 960 + x] != before[y * 960 + x];
            (inside ? changedInside : changedOutside) += changed;
        }
    }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_GT(changedInside, 0);
    // The result equals a scale from scratch.
    SharpScaler fresh;
    fresh.Prepare(plan);
    std::vector<uint32_t> full(out.size());
    fresh.Scale(source.data(), full.data(), 960);
    EXPECT_TRUE(full == out);
    // After Invalidate (the framebuffer was lost) everything is written again.
    scaler.Invalidate();
    scaler.Scale(source.data(), out.data(), 960, &bands);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].count, 720);
}

TEST(ScalingFitsFourByThreeSharply, CpuScalerAfterSmallChangesEqualsAScaleFromScratch) {
    for (auto [w, h] : {std::pair{200, 150}, {800, 500}, {1600, 1200}, {1013, 761}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const ScalingPlan plan = PlanScaling(w, h);
        std::vector<uint32_t> source = NoisySource();
        // One scaler finds the changes itself, one is told them (every fourth round the two
        // swap ways, so that a told call followed by a comparing one is covered too).
        SharpScaler comparing, told;
        comparing.Prepare(plan);
        told.Prepare(plan);
        const size_t pixels = size_t(plan.picture.width) * plan.picture.height;
        std::vector<uint32_t> out(pixels), outTold(pixels);
        comparing.Scale(source.data(), out.data(), size_t(plan.picture.width));
        told.Scale(source.data(), outTold.data(), size_t(plan.picture.width));
        uint32_t state = 99;
        for (int round = 0; round < 20; ++round) {
            std::vector<ChangedSpan> spans(200);
            auto change = [&](size_t at, uint32_t bits) {
                source[at] ^= bits;
                ChangedSpan& span = spans[at / 320];
                const auto column = int16_t(at % 320);
                span = span.first > span.last ? ChangedSpan{column, column}
                                              : ChangedSpan{std::min(span.first, column), std::max(span.last, column)};
            };
            // A few pixels anywhere, edges and corners included.
            for (int i = 0; i < 1 + round % 4; ++i) {
                state = state * 1664525u + 1013904223u;
                change(state % 64000, 0x00A0B0C0);
            }
            change(round % 2 ? 0 : 63999, 0x00010101);
            if (round % 4 == 3) {
                told.Scale(source.data(), outTold.data(), size_t(plan.picture.width));
                comparing.Scale(source.data(), spans.data(), out.data(), size_t(plan.picture.width));
            } else {
                comparing.Scale(source.data(), out.data(), size_t(plan.picture.width));
                told.Scale(source.data(), spans.data(), outTold.data(), size_t(plan.picture.width));
            }
            SharpScaler fresh;
            fresh.Prepare(plan);
            std::vector<uint32_t> full(pixels);
            fresh.Scale(source.data(), full.data(), size_t(plan.picture.width));
            ASSERT_TRUE(full == out) << "round " << round;
            ASSERT_TRUE(full == outTold) << "round " << round;
        }
    }
}

}  // namespace
