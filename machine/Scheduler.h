#pragma once
// Timed events of the machine: device edges (retrace start and end, the display taking a frame),
// hardware interrupts (a resident player's timer) and host inputs (a key press at a time).
//
// Usage: scheduler.At(when, EventKind::Device, [&] { ... }); the machine runs every due event
// between two operations of the program. An Interrupt event waits while the program has
// interrupts disabled and runs as soon as they are enabled again. Events at the same time run
// in the order they were scheduled.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "machine/Clock.h"

enum class EventKind { Device, Interrupt };

class Scheduler {
public:
    using EventId = uint64_t;

    EventId At(ClockTime when, EventKind kind, std::function<void()> action);
    void Cancel(EventId id);

    // Time of the earliest pending event (of any kind), or INT64_MAX when there is none.
    ClockTime NextEventTime() const { return events_.empty() ? INT64_MAX : events_.begin()->first.first; }
    // Time of the earliest pending Device event, or INT64_MAX.
    ClockTime NextDeviceEventTime() const;

    // Runs, in time order, every event due at or before `now`; Interrupt events only when
    // `interruptsEnabled`. Returns the number of events run.
    int RunDue(ClockTime now, bool interruptsEnabled);

    bool HasPending() const { return !events_.empty(); }

private:
    struct Event {
        EventKind kind;
        std::function<void()> action;
    };
    // Key: (time, sequence number) keeps same-time events in scheduling order.
    std::map<std::pair<ClockTime, EventId>, Event> events_;
    EventId nextId_ = 1;
};
