#include "host/WallClockPacer.h"

#include <algorithm>
#include <chrono>

int64_t SteadyWallClock::NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyWallClock::SleepUntil(int64_t wallNanoseconds) {
    std::unique_lock lock(mutex_);
    wakeUp_.wait_until(lock,
                       std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wallNanoseconds)),
                       [&] { return woken_; });
    woken_ = false;
}

void SteadyWallClock::Wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wakeUp_.notify_all();
}

namespace {
constexpr int64_t NsPerSecond = 1'000'000'000;
// The ring level is a saw tooth (ticks fill it, device periods empty it): average it over a
// few periods before steering by it.
constexpr double FilterSeconds = 0.25;
// A proportional and integral steer, critically damped (the integral gain is a quarter of the
// square of the proportional one): an error settles within about ten seconds, and the integral
// takes over the device's steady difference so that no standing error is left.
constexpr double CorrectionPerSecondOfError = 0.5;
constexpr double CorrectionPerSecondSquared = CorrectionPerSecondOfError * CorrectionPerSecondOfError / 4;
constexpr int64_t ProducerIdleNs = 250'000'000;
}  // namespace

int64_t WallClockPacer::WallTimeFor(ClockTime machineTime) const {
    double seconds = double(machineTime - anchorMachine_) / double(ClockUnitsPerSecond);
    return anchorWall_ + int64_t(seconds * double(NsPerSecond) / speed_);
}

void WallClockPacer::FollowAudio(std::function<int64_t()> bufferedFrames,
                                 std::function<uint64_t()> totalWritten, int64_t targetFrames) {
    bufferedFrames_ = std::move(bufferedFrames);
    totalWritten_ = std::move(totalWritten);
    targetFrames_ = targetFrames;
    following_ = false;
}

void WallClockPacer::UpdateSpeed(ClockTime now, int64_t wallNow) {
    double speed = 1.0;
    if (bufferedFrames_) {
        uint64_t written = totalWritten_();
        if (written != lastWritten_) {
            lastWritten_ = written;
            lastWrittenWall_ = wallNow;
        }
        bool producing = written != 0 && wallNow - lastWrittenWall_ < ProducerIdleNs;
        int64_t buffered = bufferedFrames_();
        if (!producing) {
            following_ = false;
        } else if (!following_) {
            following_ = true;
            filteredBuffered_ = double(buffered);
            lastSampleWall_ = wallNow;
            speed = speed_;
        } else {
            double dt = std::clamp(double(wallNow - lastSampleWall_) / NsPerSecond, 0.0, 0.1);
            lastSampleWall_ = wallNow;
            filteredBuffered_ += dt / (FilterSeconds + dt) * (double(buffered) - filteredBuffered_);
            double errorSeconds = (filteredBuffered_ - double(targetFrames_)) / AudioSampleRate;
            // The integral stops growing at the limit, so that it never winds up past it.
            constexpr double IntegralLimit = LargestCorrection / CorrectionPerSecondSquared;
            errorIntegral_ = std::clamp(errorIntegral_ + errorSeconds * dt, -IntegralLimit, IntegralLimit);
            speed = 1.0 - std::clamp(CorrectionPerSecondOfError * errorSeconds +
                                         CorrectionPerSecondSquared * errorIntegral_,
                                     -LargestCorrection, LargestCorrection);
        }
    }
    if (speed != speed_) {
        // Re-anchor here so that the time already due keeps its wall time.
        anchorWall_ = WallTimeFor(now);
        anchorMachine_ = now;
        speed_ = speed;
    }
}

void WallClockPacer::WaitUntil(ClockTime now) {
    if (hostWork_ && !hostWork_()) return;
    int64_t wall = clock_.NowNanoseconds();
    if (!anchored_) {
        anchored_ = true;
        anchorMachine_ = now;
        anchorWall_ = wall;
    }
    UpdateSpeed(now, wall);
    int64_t due = WallTimeFor(now);
    if (wall - due > LargestLagNs) {
        anchorMachine_ = now;
        anchorWall_ = wall;
        ++resynchronisations_;
        return;
    }
    while (due - wall >= MinimumSleepNs) {
        clock_.SleepUntil(std::min(due, wall + LongestSleepNs));
        if (hostWork_ && !hostWork_()) return;
        wall = clock_.NowNanoseconds();
    }
}
