// The audio ring between the machine thread and the audio device: every frame written comes out
// once and in order, a full ring stores only what fits, and an empty one hands out nothing, on
// one thread and with a real producer and consumer on two (the ThreadSanitizer build runs this).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "host/window/AudioRing.h"

namespace {

// Frame number n carries n, its low half on the left and its high half on the right, so a lost,
// repeated or stale frame shows as a break in the sequence.
StereoFrame Numbered(uint32_t n) { return {int16_t(uint16_t(n)), int16_t(uint16_t(n >> 16))}; }
bool IsNumbered(const StereoFrame& frame, uint32_t n) {
    return frame.left == Numbered(n).left && frame.right == Numbered(n).right;
}

std::vector<StereoFrame> Frames(uint32_t first, size_t count) {
    std::vector<StereoFrame> frames(count);
    for (size_t i = 0; i < count; ++i) frames[i] = Numbered(uint32_t(first + i));
    return frames;
}

TEST(AudioRingCarriesEveryFrameInOrder, FullAndEmptyRingsTakeAndGiveOnlyWhatFits) {
    struct Step {
        const char* what;
        bool write;        // write `count` frames, or read up to `count`
        size_t count;
        size_t expected;   // frames stored or taken
        size_t available;  // afterwards
    };
    // A ring of 5 frames, not a power of two, so that wrapping goes through the modulo.
    const Step steps[] = {
        {"read from an empty ring", false, 3, 0, 0},
        {"write less than the room", true, 3, 3, 3},
        {"write more than the room", true, 4, 2, 5},
        {"write into a full ring", true, 1, 0, 5},
        {"read part", false, 4, 4, 1},
        {"write across the end", true, 4, 4, 5},
        {"read more than is there", false, 9, 5, 0},
        {"read empty again", false, 1, 0, 0},
    };
    AudioRing ring(5);
    uint32_t nextWritten = 0, nextRead = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.write) {
            const std::vector<StereoFrame> frames = Frames(nextWritten, step.count);
            ASSERT_EQ(ring.Write(frames.data(), frames.size()), step.expected);
            nextWritten += uint32_t(step.expected);
        } else {
            std::vector<StereoFrame> frames(step.count, StereoFrame{-1, -1});
            ASSERT_EQ(ring.Read(frames.data(), frames.size()), step.expected);
            for (size_t i = 0; i < step.expected; ++i) EXPECT_TRUE(IsNumbered(frames[i], nextRead + uint32_t(i))) << i;
            // Beyond what was taken the caller's buffer is left alone.
            for (size_t i = step.expected; i < step.count; ++i) EXPECT_EQ(frames[i].left, -1) << i;
            nextRead += uint32_t(step.expected);
        }
        EXPECT_EQ(ring.Available(), step.available);
        EXPECT_EQ(ring.TotalWritten(), nextWritten);
        EXPECT_EQ(ring.TotalRead(), nextRead);
    }
}

TEST(AudioRingCarriesEveryFrameInOrder, ProducerAndConsumerOnTwoThreadsLoseAndRepeatNothing) {
    // A small ring that both sides fill and drain thousands of times over, in uneven pieces, as
    // the player's ticks and the device's periods do.
    constexpr uint32_t Total = 2'000'000;
    AudioRing ring(1000);
    std::atomic<bool> sawTooMuch{false};

    std::thread producer([&] {
        uint32_t next = 0;
        size_t piece = 1;
        while (next < Total) {
            const size_t count = std::min<size_t>(piece, Total - next);
            const std::vector<StereoFrame> frames = Frames(next, count);
            size_t stored = 0;
            while (stored < count) {
                stored += ring.Write(frames.data() + stored, count - stored);
                if (stored < count) std::this_thread::yield();
            }
            next += uint32_t(count);
            piece = piece % 961 + 37;
        }
    });

    uint32_t received = 0;
    uint32_t firstWrong = Total;
    std::vector<StereoFrame> buffer(777);
    size_t ask = 1;
    while (received < Total) {
        if (ring.Available() > ring.Capacity()) sawTooMuch = true;
        const size_t got = ring.Read(buffer.data(), std::min(ask, buffer.size()));
        for (size_t i = 0; i < got; ++i) {
            if (firstWrong == Total && !IsNumbered(buffer[i], received + uint32_t(i))) firstWrong = received + uint32_t(i);
        }
        received += uint32_t(got);
        if (got == 0) std::this_thread::yield();
        ask = ask % 700 + 53;
    }
    producer.join();

    EXPECT_EQ(firstWrong, Total) << "frame " << firstWrong << " came out wrong";
    EXPECT_FALSE(sawTooMuch) << "the ring claimed to hold more than its capacity";
    EXPECT_EQ(ring.Available(), 0u);
    EXPECT_EQ(ring.TotalWritten(), Total);
    EXPECT_EQ(ring.TotalRead(), Total);
}

}  // namespace
