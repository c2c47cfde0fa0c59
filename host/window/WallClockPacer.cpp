#include "host/window/WallClockPacer.h"

#include <algorithm>
#include <chrono>

int64_t SteadyWallClock::NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SteadyWallClock::SleepUntil(int64_t wallNanoseconds) {
    std::unique_lock lock(mutex_);
    const bool woken = wakeUp_.wait_until(
        lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wallNanoseconds)), [&] { return woken_; });
    woken_ = false;
    return woken;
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
// The measured rate carries the device's steady difference; the level's error trims what is left.
constexpr double CorrectionPerSecondOfError = 0.5;
constexpr int64_t ProducerIdleNs = 250'000'000;
// A device rate is taken over at least this much of the device's time, from its first callback
// on: the longer the span, the finer the measure (a callback's jitter over the span).
constexpr int64_t RateSpanNs = 50'000'000;
// A device whose callbacks stopped this long ago has been paused: its rate is measured afresh.
constexpr int64_t DeviceIdleNs = 250'000'000;
}  // namespace

int64_t WallClockPacer::WallTimeFor(ClockTime machineTime) const {
    double seconds = double(machineTime - anchorMachine_) / double(ClockUnitsPerSecond);
    return anchorWall_ + int64_t(seconds * double(NsPerSecond) / speed_);
}

void WallClockPacer::FollowAudio(std::function<uint64_t()> totalWritten, int64_t targetFrames,
                                 std::function<AudioDevicePosition()> devicePosition) {
    totalWritten_ = std::move(totalWritten);
    targetFrames_ = targetFrames;
    devicePosition_ = std::move(devicePosition);
    rateBase_ = {};
    deviceRate_ = 0;
}

// Follows a device by its own clock. Its first callback says how far the sound it found in the
// ring is from the picture: the picture moves there at once (the show's first frames, not a
// viewer's step). From then on the machine runs at the device's rate, measured as frames played
// over wall time since that callback (finer the longer it plays), and the level each callback
// finds trims whatever is left.
double WallClockPacer::SpeedForDevice(int64_t wallNow) {
    const double rate = deviceRate_ > 0 ? deviceRate_ : 1.0;
    const AudioDevicePosition position = devicePosition_();
    const bool playing = position.frames != 0 && wallNow - position.wallNanoseconds <= DeviceIdleNs;
    if (!playing) {
        rateBase_ = {};  // paused: a gap in its callbacks is no measure of its clock
        return rate;
    }
    if (!producing_) return rate;  // the music has ended: what drains away is no error
    if (position.frames == lastPosition_.frames) return speed_;
    const bool first = rateBase_.frames == 0 || position.frames < rateBase_.frames;
    const double dt =
        std::clamp(double(position.wallNanoseconds - lastPosition_.wallNanoseconds) / NsPerSecond, 0.0, 0.1);
    lastPosition_ = position;
    if (first) {
        rateBase_ = position;
        filteredBuffered_ = double(targetFrames_);
        const double lateSeconds = (double(position.buffered) - double(targetFrames_)) / AudioSampleRate / rate;
        anchorWall_ += int64_t(std::clamp(lateSeconds, -0.1, 0.1) * NsPerSecond);
        return speed_;
    }
    filteredBuffered_ += dt / (FilterSeconds + dt) * (double(position.buffered) - filteredBuffered_);
    const int64_t span = position.wallNanoseconds - rateBase_.wallNanoseconds;
    if (span >= RateSpanNs)
        deviceRate_ = double(position.frames - rateBase_.frames) / AudioSampleRate / (double(span) / NsPerSecond);
    const double errorSeconds = (filteredBuffered_ - double(targetFrames_)) / AudioSampleRate;
    return (deviceRate_ > 0 ? deviceRate_ : 1.0) * (1.0 - CorrectionPerSecondOfError * errorSeconds);
}

void WallClockPacer::UpdateSpeed(ClockTime now, int64_t wallNow) {
    double speed = 1.0;
    if (devicePosition_) {
        uint64_t written = totalWritten_();
        if (written != lastWritten_) {
            lastWritten_ = written;
            lastWrittenWall_ = wallNow;
        }
        producing_ = written != 0 && wallNow - lastWrittenWall_ < ProducerIdleNs;
        speed = SpeedForDevice(wallNow);
    }
    speed = std::clamp(speed, 1.0 - LargestCorrection, 1.0 + LargestCorrection);
    if (speed != speed_) {
        // Re-anchor here so that the time already due keeps its wall time.
        anchorWall_ = WallTimeFor(now);
        anchorMachine_ = now;
        speed_ = speed;
    }
}

void WallClockPacer::Held(int64_t nanoseconds) {
    anchorWall_ += nanoseconds;
    lastWrittenWall_ += nanoseconds;  // the music did not stop producing; it was held
    rateBase_ = {};  // nor is the device's silence meanwhile a measure of its clock
}

bool WallClockPacer::WaitUntil(ClockTime now) {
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
        return true;
    }
    if (due - wall < MinimumSleepNs) return true;
    return !clock_.SleepUntil(due);
}
