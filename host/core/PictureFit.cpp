#include "host/core/PictureFit.h"

#include <algorithm>
#include <cstdint>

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
}  // namespace

ScalingPlan PlanScaling(int windowWidth, int windowHeight, int maxTextureSize) {
    ScalingPlan plan;
    plan.picture = FitFourByThree(windowWidth, windowHeight);
    if (plan.picture.width == 0) return plan;
    // Round up, so that the linear step only ever shrinks (by less than one block): a shrink
    // samples at most two neighbouring blocks for each screen pixel.
    plan.blockWidth =
        std::clamp(CeilDiv(plan.picture.width, SourceWidth), 1, std::max(1, maxTextureSize / SourceWidth));
    plan.blockHeight =
        std::clamp(CeilDiv(plan.picture.height, SourceHeight), 1, std::max(1, maxTextureSize / SourceHeight));
    plan.exact = plan.intermediateWidth() == plan.picture.width && plan.intermediateHeight() == plan.picture.height;
    return plan;
}
