// The hand-over of display frames from the machine thread to the presenter.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/window/WindowFrameMailbox.h"

namespace {

DisplayFrame FrameNumbered(uint64_t number) {
    DisplayFrame frame;
    frame.number = number;
    frame.mode = VideoMode::Graphics13h;
    // Every pixel and the DAC carry the number, so a torn frame shows as a mix.
    frame.pixels.fill(uint8_t(number));
    frame.dac.fill(uint8_t(number & 63));
    return frame;
}

TEST(WindowFramesHandOverNewest, PresenterGetsOnlyTheNewestFrameOnce) {
    WindowFrameMailbox mailbox;
    EXPECT_EQ(mailbox.TakeNewest(), nullptr);
    EXPECT_EQ(mailbox.Current(), nullptr);
    for (uint64_t n = 1; n <= 3; ++n) EXPECT_TRUE(mailbox.Publish(FrameNumbered(n)));
    const DisplayFrame* frame = mailbox.TakeNewest();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->number, 3u);
    EXPECT_EQ(mailbox.TakeNewest(), nullptr);  // nothing new since
    EXPECT_EQ(mailbox.Current(), frame);
    // The frame taken stays intact while the machine goes on publishing.
    for (uint64_t n = 4; n <= 9; ++n) mailbox.Publish(FrameNumbered(n));
    EXPECT_EQ(frame->number, 3u);
    EXPECT_EQ(frame->pixels[12345], 3);
    ASSERT_NE(mailbox.TakeNewest(), nullptr);
    EXPECT_EQ(mailbox.Current()->number, 9u);
}

TEST(WindowFramesHandOverNewest, RepeatedPictureIsNotHandedOverAgain) {
    WindowFrameMailbox mailbox;
    DisplayFrame frame = FrameNumbered(1);
    EXPECT_TRUE(mailbox.Publish(frame));
    ASSERT_NE(mailbox.TakeNewest(), nullptr);
    frame.number = 2;
    frame.time += 1000;
    EXPECT_FALSE(mailbox.Publish(frame));  // same pixels, same DAC
    EXPECT_EQ(mailbox.TakeNewest(), nullptr);
    frame.dac[300] ^= 1;                   // a palette step of a fade is a change
    EXPECT_TRUE(mailbox.Publish(frame));
    frame.pixels[0] ^= 1;
    EXPECT_TRUE(mailbox.Publish(frame));
    frame.mode = VideoMode::Text;
    EXPECT_TRUE(mailbox.Publish(frame));
    EXPECT_EQ(mailbox.Published(), 4u);
}

TEST(WindowFramesHandOverNewest, FramesArriveWholeAndInOrderAcrossThreads) {
    WindowFrameMailbox mailbox;
    constexpr uint64_t Frames = 3000;
    std::atomic<bool> done{false};
    std::thread machine([&] {
        for (uint64_t n = 1; n <= Frames; ++n) mailbox.Publish(FrameNumbered(n));
        done = true;
    });
    uint64_t last = 0, taken = 0;
    bool torn = false, backwards = false;
    for (;;) {
        bool finished = done.load();
        if (const DisplayFrame* frame = mailbox.TakeNewest()) {
            ++taken;
            backwards |= frame->number <= last;
            last = frame->number;
            uint8_t expected = uint8_t(frame->number);
            for (size_t i = 0; i < frame->pixels.size(); i += 997) torn |= frame->pixels[i] != expected;
            torn |= frame->pixels.back() != expected || frame->dac[767] != (frame->number & 63);
        } else if (finished) {
            break;
        }
    }
    machine.join();
    EXPECT_FALSE(torn);
    EXPECT_FALSE(backwards);
    EXPECT_EQ(last, Frames);  // the very last frame is never lost
    EXPECT_GT(taken, 0u);
}

}  // namespace
