/*
 * Keeps pending events in a map ordered by time and then by id, so the first entry is the
 * earliest.
 */
#include "machine/Scheduler.h"

#include <climits>

Scheduler::EventId Scheduler::At(ClockTime when, EventKind kind, std::function<void()> action) {
    EventId id = nextId_++;
    events_.emplace(std::make_pair(when, id), Event{kind, std::move(action)});
    return id;
}

// The key starts with the time, so the id is found by a scan; one that has already run changes
// nothing.
void Scheduler::Cancel(EventId id) {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->first.second == id) {
            events_.erase(it);
            return;
        }
    }
}

ClockTime Scheduler::NextDeviceEventTime() const {
    for (const auto& [key, event] : events_) {
        if (event.kind == EventKind::Device) return key.first;
    }
    return INT64_MAX;
}

int Scheduler::RunDue(ClockTime now, bool interruptsEnabled) {
    int count = 0;
    for (;;) {
        auto it = events_.begin();
        // Steps over due interrupts that must wait: with one at 10, a device event at 20 and now
        // 25, the device event runs and the interrupt stays pending.
        while (it != events_.end() && it->first.first <= now && it->second.kind == EventKind::Interrupt &&
               !interruptsEnabled) {
            ++it;
        }
        if (it == events_.end() || it->first.first > now) return count;
        // Taken out before it runs, so that the action may schedule, cancel or run events itself.
        auto node = events_.extract(it);
        node.mapped().action();
        ++count;
    }
}
