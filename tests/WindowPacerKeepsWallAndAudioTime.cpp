// The window's pacer against a fake wall clock: the machine sleeps until its time is due (or
// until another thread wakes it), forgives stalls, and follows an audio device whose clock is
// not quite ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/window/WallClockPacer.h"

namespace {

constexpr int64_t Ms = 1'000'000;

class FakeWallClock : public WallClock {
public:
    int64_t NowNanoseconds() override { return now; }
    bool SleepUntil(int64_t wall) override {
        ++sleeps;
        const bool woken = wakeAt < wall;
        const int64_t end = woken ? std::max(now, wakeAt) : wall;
        wakeAt = INT64_MAX;
        slept += end > now ? end - now : 0;
        if (end > now) now = end;
        return woken;
    }
    void Wake() override { wakeAt = now; }
    int64_t now = 5'000 * Ms;  // the wall clock does not start at zero
    int64_t wakeAt = INT64_MAX;  // another thread's Wake comes then
    int sleeps = 0;
    int64_t slept = 0;
};

TEST(WindowPacerKeepsWallAndAudioTime, MachineTimeIsDueAtTheSameWallTimeAfterTheFirstCall) {
    FakeWallClock clock;
    WallClockPacer pacer(clock);
    const int64_t start = clock.now;
    pacer.WaitUntil(FromSeconds(10.0));      // the first call only anchors: machine 10 s = now
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_TRUE(pacer.WaitUntil(FromSeconds(10.5)));
    EXPECT_NEAR(double(clock.now - start), 500.0 * Ms, 1000);
    EXPECT_EQ(clock.sleeps, 1);  // in one piece: nothing but a wake needs it cut short
    // A time already past costs no sleep at all, nor does one closer than the minimum.
    int sleeps = clock.sleeps;
    clock.now += 50 * Ms;                    // the machine thread was late by 50 ms
    pacer.WaitUntil(FromSeconds(10.52));
    pacer.WaitUntil(FromSeconds(10.55) + Microseconds(100));
    EXPECT_EQ(clock.sleeps, sleeps);
    EXPECT_EQ(pacer.Resynchronisations(), 0);
}

TEST(WindowPacerKeepsWallAndAudioTime, StallIsForgivenInsteadOfRacedThrough) {
    FakeWallClock clock;
    WallClockPacer pacer(clock);
    pacer.WaitUntil(0);
    clock.now += 2000 * Ms;                  // the host froze for two seconds
    pacer.WaitUntil(FromSeconds(0.1));
    EXPECT_EQ(pacer.Resynchronisations(), 1);
    int64_t resumed = clock.now;
    pacer.WaitUntil(FromSeconds(0.2));       // paced again from where it resumed
    EXPECT_NEAR(double(clock.now - resumed), 100.0 * Ms, 1000);
    // A lag within the limit is made up by running on without sleeping.
    clock.now += 100 * Ms;
    int sleeps = clock.sleeps;
    pacer.WaitUntil(FromSeconds(0.25));
    EXPECT_EQ(clock.sleeps, sleeps);
    EXPECT_EQ(pacer.Resynchronisations(), 1);
}

// A key or a stop from the window wakes the clock: the wait ends there and says so, and the
// next call sleeps what is left of it, to the same wall time.
TEST(WindowPacerKeepsWallAndAudioTime, AWakeEndsTheWaitAndTheRestIsSleptAfter) {
    FakeWallClock clock;
    WallClockPacer pacer(clock);
    const int64_t start = clock.now;
    pacer.WaitUntil(0);
    clock.wakeAt = start + 300 * Ms;
    EXPECT_FALSE(pacer.WaitUntil(FromSeconds(60)));
    EXPECT_EQ(clock.now, start + 300 * Ms);
    EXPECT_TRUE(pacer.WaitUntil(FromSeconds(60)));
    EXPECT_NEAR(double(clock.now - start), 60'000.0 * Ms, 1000);
    // A wake that came while the machine was running ends the next sleep at once.
    clock.Wake();
    EXPECT_FALSE(pacer.WaitUntil(FromSeconds(61)));
    EXPECT_NEAR(double(clock.now - start), 60'000.0 * Ms, 1000);
    EXPECT_TRUE(pacer.WaitUntil(FromSeconds(61)));
    EXPECT_NEAR(double(clock.now - start), 61'000.0 * Ms, 1000);
}

// A producer that writes the machine's sound `lead` ahead of machine time, and a device that
// takes whole periods on its own clock, `deviceSpeed` times ours, and says where it stands.
struct AudioLoop {
    double deviceSpeed;
    int64_t periodFrames = 960;
    double leadSeconds = 0.065;
    int64_t written = 0, read = 0, underruns = 0;
    int64_t deviceStartWall = 0;
    bool started = false;
    AudioDevicePosition position{};

    void Produce(ClockTime now) {
        int64_t due = int64_t(std::floor((ToSeconds(now) + leadSeconds) * AudioSampleRate));
        // The player writes whole ticks of 20 ms.
        due -= due % 960;
        if (due > written) written = due;
    }
    void Consume(int64_t wall) {
        if (!started) {
            started = true;
            deviceStartWall = wall;
        }
        double seconds = double(wall - deviceStartWall) / 1e9 * deviceSpeed;
        int64_t periods = int64_t(seconds * AudioSampleRate) / periodFrames;
        for (int64_t played = int64_t(position.frames); played < periods * periodFrames; played += periodFrames) {
            const int64_t buffered = written - read;
            if (buffered < periodFrames) ++underruns;
            read += std::min(periodFrames, buffered);  // silence for what is missing
            // Each callback comes when its period is due on the device's clock.
            const int64_t callbackWall =
                deviceStartWall + int64_t(double(played + periodFrames) / AudioSampleRate / deviceSpeed * 1e9);
            position = {callbackWall, uint64_t(played + periodFrames), uint64_t(buffered)};
        }
    }
};

struct FollowCase {
    double deviceSpeed;
    bool followed;  // within the correction the pacer allows
};

TEST(WindowPacerKeepsWallAndAudioTime, FollowsAnAudioDeviceThatRunsFastOrSlow) {
    for (FollowCase c : {FollowCase{1.0, true}, {1.003, true}, {0.996, true}, {0.944, true}, {1.15, false}}) {
        SCOPED_TRACE(c.deviceSpeed);
        FakeWallClock clock;
        WallClockPacer pacer(clock);
        AudioLoop loop{c.deviceSpeed};
        const int64_t target = 2400;  // 50 ms
        pacer.FollowAudio([&] { return uint64_t(loop.written); }, target, [&] { return loop.position; });
        // The level a callback finds is one of two, a whole tick apart (ticks and periods are
        // both 20 ms), so its filtered value swings by some 5 ms: the level is held on average
        // over each second (50 periods), and the machine's rate over the last 90 s.
        double worstSecond = 0, levelSum = 0;
        int levels = 0;
        uint64_t seenFrames = 0;
        int64_t underrunsLate = 0, wallLate = 0;
        const int64_t start = clock.now;
        // Two minutes of machine time in steps of one millisecond.
        for (int step = 0; step <= 120'000; ++step) {
            ClockTime now = Microseconds(int64_t(step) * 1000);
            loop.Produce(now);
            pacer.WaitUntil(now);
            loop.Consume(clock.now);
            if (step == 30'000) {
                underrunsLate = loop.underruns;
                wallLate = clock.now;
            }
            if (step > 30'000 && loop.position.frames != seenFrames) {
                seenFrames = loop.position.frames;
                levelSum += double(loop.position.buffered);
                if (++levels == 50) {
                    worstSecond = std::max(worstSecond, std::abs(levelSum / levels - double(target)));
                    levelSum = 0;
                    levels = 0;
                }
            }
        }
        underrunsLate = loop.underruns - underrunsLate;
        const double lateRate = 90.0 / (double(clock.now - wallLate) / 1e9);
        double wallSeconds = double(clock.now - start) / 1e9;
        if (c.followed) {
            EXPECT_NEAR(lateRate, c.deviceSpeed, 0.0003);
            EXPECT_LT(worstSecond, 0.002 * AudioSampleRate);  // the level holds within 2 ms
            EXPECT_EQ(underrunsLate, 0);
            EXPECT_NEAR(wallSeconds, 120.0 / c.deviceSpeed, 0.2);
        } else {
            // Too far off to be a sound card: keep to the wall clock within the limit.
            EXPECT_NEAR(pacer.Speed(), 1.0 + WallClockPacer::LargestCorrection, 1e-9);
            EXPECT_NEAR(wallSeconds, 120.0 / (1.0 + WallClockPacer::LargestCorrection), 1.0);
        }
    }
}

TEST(WindowPacerKeepsWallAndAudioTime, KeepsToTheWallClockWhileNothingIsProduced) {
    // An idle player: the device (slow, so that following it would show) plays only silence.
    FakeWallClock clock;
    WallClockPacer pacer(clock);
    AudioLoop loop{0.944};
    pacer.FollowAudio([] { return uint64_t(0); }, 2400, [&] { return loop.position; });
    const int64_t start = clock.now;
    for (int step = 0; step <= 10'000; ++step) {
        pacer.WaitUntil(Microseconds(int64_t(step) * 1000));
        loop.Consume(clock.now);
    }
    EXPECT_EQ(pacer.Speed(), 1.0);
    EXPECT_NEAR(double(clock.now - start), 10'000.0 * Ms, double(WallClockPacer::MinimumSleepNs));
}

}  // namespace
