// The window's pacer against a fake wall clock: the machine sleeps until its time is due,
// forgives stalls, and follows an audio device whose clock is not quite ours.
#include <gtest/gtest.h>

#include <cmath>

#include "host/core/WallClockPacer.h"

namespace {

constexpr int64_t Ms = 1'000'000;

class FakeWallClock : public WallClock {
public:
    int64_t NowNanoseconds() override { return now; }
    void SleepUntil(int64_t wall) override {
        ++sleeps;
        slept += wall > now ? wall - now : 0;
        if (wall > now) now = wall;
    }
    void Wake() override {}
    int64_t now = 5'000 * Ms;  // the wall clock does not start at zero
    int sleeps = 0;
    int64_t slept = 0;
};

TEST(WindowPacerKeepsWallAndAudioTime, MachineTimeIsDueAtTheSameWallTimeAfterTheFirstCall) {
    FakeWallClock clock;
    WallClockPacer pacer(clock);
    const int64_t start = clock.now;
    pacer.WaitUntil(FromSeconds(10.0));      // the first call only anchors: machine 10 s = now
    EXPECT_EQ(clock.sleeps, 0);
    pacer.WaitUntil(FromSeconds(10.5));
    EXPECT_NEAR(double(clock.now - start), 500.0 * Ms, 1000);
    // Sleeps come in slices, so that a stop request is seen within one slice.
    EXPECT_GE(clock.sleeps, 500 / 20);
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

TEST(WindowPacerKeepsWallAndAudioTime, HostWorkRunsDuringLongSleepsAndCanEndTheWait) {
    FakeWallClock clock;
    WallClockPacer pacer(clock);
    int calls = 0;
    pacer.SetHostWork([&] { return ++calls < 10; });
    pacer.WaitUntil(0);
    pacer.WaitUntil(FromSeconds(60));
    EXPECT_EQ(calls, 10);
    EXPECT_LT(clock.now - 5'000 * Ms, 200 * Ms);  // ended within a few slices, not a minute
    // While stopping, no call sleeps.
    int sleeps = clock.sleeps;
    pacer.WaitUntil(FromSeconds(120));
    EXPECT_EQ(clock.sleeps, sleeps);
}

// A producer that writes the machine's sound `lead` ahead of machine time, and a device that
// takes whole periods on its own clock, `deviceSpeed` times ours.
struct AudioLoop {
    double deviceSpeed;
    int64_t periodFrames = 960;
    double leadSeconds = 0.065;
    int64_t written = 0, read = 0, underruns = 0;
    int64_t deviceStartWall = 0;
    bool started = false;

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
        while (read < periods * periodFrames) {
            if (written - read < periodFrames) ++underruns;
            read = std::min(read + periodFrames, std::max(written, read));
            if (read < periods * periodFrames && written <= read) read = periods * periodFrames;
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
        pacer.FollowAudio([&] { return loop.written - loop.read; },
                          [&] { return uint64_t(loop.written); }, target);
        double worst = 0;
        int64_t underrunsLate = 0;
        const int64_t start = clock.now;
        // Two minutes of machine time in steps of one millisecond.
        for (int step = 0; step <= 120'000; ++step) {
            ClockTime now = Microseconds(int64_t(step) * 1000);
            loop.Produce(now);
            pacer.WaitUntil(now);
            loop.Consume(clock.now);
            if (step == 30'000) underrunsLate = loop.underruns;
            if (step > 30'000) worst = std::max(worst, std::abs(pacer.FilteredBufferedFrames() - target));
        }
        underrunsLate = loop.underruns - underrunsLate;
        double wallSeconds = double(clock.now - start) / 1e9;
        if (c.followed) {
            EXPECT_NEAR(pacer.Speed(), c.deviceSpeed, 0.0003);
            EXPECT_LT(worst, 0.002 * AudioSampleRate);  // the level holds within 2 ms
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
    FakeWallClock clock;
    WallClockPacer pacer(clock);
    int64_t buffered = 0;  // an idle player: the ring stays empty
    pacer.FollowAudio([&] { return buffered; }, [] { return uint64_t(0); }, 2400);
    const int64_t start = clock.now;
    for (int step = 0; step <= 10'000; ++step) pacer.WaitUntil(Microseconds(int64_t(step) * 1000));
    EXPECT_EQ(pacer.Speed(), 1.0);
    EXPECT_NEAR(double(clock.now - start), 10'000.0 * Ms, double(WallClockPacer::MinimumSleepNs));
}

}  // namespace
