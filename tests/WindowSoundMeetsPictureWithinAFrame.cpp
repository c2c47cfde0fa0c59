// Sound and picture in the window, from the first second: the pacer against a fake wall clock, a
// player that renders ahead of machine time as the window asks it to, and an audio device that
// takes whole periods on a clock of its own. Every sample's offset is measured: the time it is
// heard minus the time the frame of its machine time reaches the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/window/WallClockPacer.h"

namespace {

constexpr int64_t Ms = 1'000'000;
constexpr double OneFrameSeconds = 1.0 / 70.086;

class FakeWallClock : public WallClock {
public:
    int64_t NowNanoseconds() override { return now; }
    bool SleepUntil(int64_t wall) override {
        if (wall > now) now = wall;
        return false;
    }
    void Wake() override {}
    int64_t now = 7'000 * Ms;
};

// The window's audio plan (see Window.cpp): the ring aims for one device period plus a player
// tick; the player renders that far ahead, plus the device's own buffer.
struct SoundRun {
    double deviceSpeed = 1.0;           // the device's clock against ours
    int64_t periodFrames = 960;         // one callback takes this many frames
    int64_t tickFrames = 960;           // the player writes whole ticks
    int64_t jitterNs = 0;               // callbacks come up to this much late (a busy host)
    int64_t targetFrames() const { return periodFrames + AudioSampleRate / 50; }
    double outputLatency() const { return double(periodFrames) / AudioSampleRate; }
    double leadSeconds() const { return double(targetFrames()) / AudioSampleRate + outputLatency(); }

    // Offsets in seconds, one for each period played, with the wall time it was heard.
    std::vector<std::pair<double, double>> offsets;  // (seconds since the device started, offset)
    int underruns = 0;
    std::vector<std::pair<int64_t, int64_t>> taken_;  // (wall time of a callback, first frame it took)

    void Run(double machineSeconds) {
        FakeWallClock clock;
        WallClockPacer pacer(clock);
        int64_t written = 0, read = 0, played = 0;
        int64_t deviceStart = 0, callbacks = 0;
        bool running = false;
        AudioDevicePosition position;
        pacer.FollowAudio([&] { return uint64_t(written); }, targetFrames(), [&] { return position; });
        // Wall time at which each millisecond of machine time was reached (the picture of that
        // time leaves for the screen then).
        std::vector<int64_t> shownAt;
        const int steps = int(machineSeconds * 1000);
        shownAt.reserve(size_t(steps) + 1);
        for (int step = 0; step <= steps; ++step) {
            const ClockTime now = Microseconds(int64_t(step) * 1000);
            int64_t due = int64_t(std::floor((ToSeconds(now) + leadSeconds()) * AudioSampleRate));
            due -= due % tickFrames;
            written = std::max(written, due);
            pacer.WaitUntil(now);
            shownAt.push_back(clock.now);
            // The window starts the device once the ring holds what the pacer aims for.
            if (!running && written - read >= targetFrames()) {
                running = true;
                deviceStart = clock.now;
            }
            if (!running) continue;
            // The device's callbacks up to now, each at its own clock's time.
            for (;;) {
                const int64_t late = jitterNs ? int64_t(uint64_t(callbacks) * 2654435761u % 1000) * jitterNs / 1000 : 0;
                const int64_t callbackWall =
                    deviceStart + int64_t(double(callbacks * periodFrames) / AudioSampleRate / deviceSpeed * 1e9) + late;
                if (callbackWall > clock.now) break;
                ++callbacks;
                const int64_t buffered = written - read;
                const int64_t taken = std::min(periodFrames, buffered);
                if (taken < periodFrames) ++underruns;
                // The first sample taken is heard one device buffer later; it was rendered for
                // machine time read / rate.
                if (taken > 0) taken_.push_back({callbackWall, read});
                read += taken;
                played += periodFrames;
                position = {callbackWall, uint64_t(played), uint64_t(buffered)};
            }
        }
        // The ring holds sound for machine times still to come: offsets are taken at the end.
        for (auto [callbackWall, first] : taken_) {
            const size_t forStep = size_t(first * 1000 / AudioSampleRate);
            if (forStep >= shownAt.size()) break;
            const double heard = double(callbackWall) / 1e9 + outputLatency();
            const double shown =
                double(shownAt[forStep]) / 1e9 + double(first * 1000 % AudioSampleRate) / AudioSampleRate / 1000;
            offsets.push_back({double(callbackWall - deviceStart) / 1e9, heard - shown});
        }
    }

    double WorstAfter(double seconds) const {
        double worst = 0;
        for (auto [at, offset] : offsets)
            if (at >= seconds) worst = std::max(worst, std::abs(offset));
        return worst;
    }
};

TEST(WindowSoundMeetsPictureWithinAFrame, FromTheFirstSecondWhateverTheDevicesClock) {
    // A sound card within a hair of ours, and SDL's dummy driver (it sleeps whole milliseconds
    // and plays some 5.6 % slow); a faster one too.
    struct Device {
        double speed;
        int64_t jitterNs;
    };
    for (Device device : {Device{1.0, 0}, {1.0003, 0}, {0.9997, 0}, {0.944, 0}, {1.04, 0}, {0.944, 2 * Ms}, {1.0, 3 * Ms}}) {
        const double deviceSpeed = device.speed;
        SCOPED_TRACE(testing::Message() << deviceSpeed << " with callbacks up to " << device.jitterNs / Ms << " ms late");
        SoundRun run;
        run.deviceSpeed = deviceSpeed;
        run.jitterNs = device.jitterNs;
        run.Run(60.0);
        std::printf("device speed %.4f, jitter %lld ms: worst offset %.1f ms after 1 s, %.1f ms after 10 s; %zu periods, %d short\n",
                    deviceSpeed, (long long)(device.jitterNs / Ms), run.WorstAfter(1.0) * 1000, run.WorstAfter(10.0) * 1000, run.offsets.size(),
                    run.underruns);
        ASSERT_GT(run.offsets.size(), 2500u);
        EXPECT_LT(run.WorstAfter(1.0), OneFrameSeconds);
        EXPECT_LT(run.WorstAfter(10.0), OneFrameSeconds / 2);
        EXPECT_EQ(run.underruns, 0);
    }
}

}  // namespace
