// The picture's place and enlargement in windows of every shape.
#include <gtest/gtest.h>

#include "host/Scaling.h"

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
