// The audio device's callback: it takes what the machine left in the ring, in order, and plays
// silence for whatever is missing, never anything stale.
#include <gtest/gtest.h>

#include <vector>

#include "host/window/AudioOutput.h"

namespace {

TEST(WindowAudioPlaysTheRing, TakesWhatTheRingHoldsAndPlaysSilenceForTheRest) {
    AudioRing ring(4096);
    std::vector<StereoFrame> rendered(100);
    for (int i = 0; i < 100; ++i) rendered[i] = {int16_t(i + 1), int16_t(-i - 1)};
    ring.Write(rendered.data(), rendered.size());
    std::vector<uint8_t> device(256 * sizeof(StereoFrame), 0xAB);
    AudioOutput::FillFromRing(ring, device.data(), int(device.size()));
    const StereoFrame* frames = reinterpret_cast<const StereoFrame*>(device.data());
    EXPECT_EQ(frames[0].left, 1);
    EXPECT_EQ(frames[99].right, -100);
    for (int i = 100; i < 256; ++i) ASSERT_TRUE(frames[i].left == 0 && frames[i].right == 0) << i;
    EXPECT_EQ(ring.Available(), 0u);
    EXPECT_EQ(ring.TotalRead(), 100u);
}

}  // namespace
