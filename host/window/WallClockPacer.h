#pragma once
// Keeps the machine in step with the wall clock in the window: machine time t is due at wall
// time anchor + (t - anchorMachineTime) / speed, and the machine sleeps until then.
//
// The speed stays within a hair of 1. When it follows an audio device, it takes the device's own
// rate (the frames its callbacks have taken against our wall clock) as soon as a few periods have
// been played, so that a device whose crystal is not ours (or a timer-paced driver some 5 % slow)
// is matched from the first second instead of being crept up on. The amount of sound waiting in
// the ring then trims what is left: more than the target means sound comes out late, so the
// machine slows a little, and it runs a little faster when there is less. Markers and sound stay
// in step for the whole show instead of drifting apart by the two clocks' difference.
//
// Usage (the window's front end, on the machine thread):
//     SteadyWallClock clock;
//     WallClockPacer pacer(clock);
//     pacer.FollowAudio([&] { return ring.TotalWritten(); }, targetFrames, [&] { return audio.Position(); });
//     void PaceTo(ClockTime now) {                 // the session's call
//         while (TakeKeysAndStop() && !pacer.WaitUntil(now)) {}  // another thread's clock.Wake()
//     }                                           // ends a sleep early: keys, a stop
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "machine/Clock.h"

// Wall time in nanoseconds and a sleep that another thread can cut short.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual int64_t NowNanoseconds() = 0;
    // False when the time has come, true when Wake ended the sleep first.
    virtual bool SleepUntil(int64_t wallNanoseconds) = 0;
    virtual void Wake() = 0;  // ends the current (or the next) sleep at once
};

class SteadyWallClock : public WallClock {
public:
    int64_t NowNanoseconds() override;
    bool SleepUntil(int64_t wallNanoseconds) override;
    void Wake() override;

private:
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    bool woken_ = false;
};

// Where an audio device's own clock stands: its latest callback came at this wall time, found
// `buffered` frames waiting in the ring, and had then taken `frames` in all (silence for a short
// ring included). Zero frames: not started.
struct AudioDevicePosition {
    int64_t wallNanoseconds = 0;
    uint64_t frames = 0;
    uint64_t buffered = 0;
};

class WallClockPacer {
public:
    // The machine may run this far ahead of the wall clock rather than sleep: waits shorter
    // than this (a retrace's end to the next frame) cost a wake-up each and buy nothing a
    // viewer could see or hear.
    static constexpr int64_t MinimumSleepNs = 2'000'000;
    // Falling further behind than this (the host stalled) is forgiven instead of raced through.
    static constexpr int64_t LargestLagNs = 150'000'000;
    // How far the speed may move from 1 to follow an audio device. Sound cards keep within a
    // hair of their rate, but timer-paced drivers (SDL's dummy and disk drivers sleep whole
    // milliseconds and play some 5 % slow) need more; following them keeps the markers on the
    // music instead of letting the ring overflow.
    static constexpr double LargestCorrection = 0.08;

    explicit WallClockPacer(WallClock& clock) : clock_(clock) {}

    // Sleeps until machine time `now` is due on the wall clock. True once it is (or the lag has
    // been forgiven); false when the clock was woken first, with time still to wait.
    bool WaitUntil(ClockTime now);

    // Follow the device that drains an audio ring: run at the device's measured rate and keep the
    // level its callbacks find near `targetFrames` while the producer is running (`totalWritten()`
    // moved within the last quarter second).
    void FollowAudio(std::function<uint64_t()> totalWritten, int64_t targetFrames,
                     std::function<AudioDevicePosition()> devicePosition);

    // The machine was held for `nanoseconds` (the Pause key): what was due keeps its distance
    // from now, so the run goes on where it stood instead of racing to catch the wall clock up.
    void Held(int64_t nanoseconds);

    double Speed() const { return speed_; }
    int64_t WallTimeFor(ClockTime machineTime) const;  // after the first call
    int Resynchronisations() const { return resynchronisations_; }

private:
    void UpdateSpeed(ClockTime now, int64_t wallNow);
    double SpeedForDevice(int64_t wallNow);

    WallClock& clock_;
    bool anchored_ = false;
    ClockTime anchorMachine_ = 0;
    int64_t anchorWall_ = 0;
    double speed_ = 1.0;
    int resynchronisations_ = 0;

    std::function<uint64_t()> totalWritten_;
    int64_t targetFrames_ = 0;
    double filteredBuffered_ = 0;
    bool producing_ = false;
    uint64_t lastWritten_ = 0;
    int64_t lastWrittenWall_ = 0;

    std::function<AudioDevicePosition()> devicePosition_;
    AudioDevicePosition rateBase_;  // frames == 0: no baseline yet
    AudioDevicePosition lastPosition_;
    double deviceRate_ = 0;
};
