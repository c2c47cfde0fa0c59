#pragma once
// Hands the display's frames from the machine thread to the presentation thread: the newest
// complete frame, never a half-written one, and neither side ever waits for the other.
//
// Three slots: the machine writes into its own slot and swaps it with the shared one; the
// presenter swaps the shared one with its own when it holds a frame it has not seen. A slow
// presenter (a 60 Hz screen for 70 Hz frames) simply finds the newest frame and skips the rest.
//
// Usage:
//     machine thread:       mailbox.Publish(frame);            // from the display observer
//     presentation thread:  if (const DisplayFrame* f = mailbox.TakeNewest()) Show(*f);
#include <atomic>
#include <cstdint>
#include <memory>

#include "machine/VgaCard.h"

class WindowFrameMailbox {
public:
    WindowFrameMailbox();

    // Machine side. Returns false (and hands nothing over) when the frame shows exactly what the
    // last published one showed: a held picture costs the presenter nothing.
    bool Publish(const DisplayFrame& frame);

    // Presentation side: the newest frame published since the last call, or nullptr. The frame
    // stays valid and unchanged until the next call.
    const DisplayFrame* TakeNewest();
    // The frame most recently returned by TakeNewest (nullptr before the first).
    const DisplayFrame* Current() const { return hasCurrent_ ? &slots_[reader_] : nullptr; }

    uint64_t Published() const { return published_.load(std::memory_order_relaxed); }

private:
    static constexpr uint8_t FreshBit = 0x4;
    std::unique_ptr<DisplayFrame[]> slots_;
    uint8_t writer_ = 0;  // the machine's slot
    std::atomic<uint8_t> shared_{1};  // slot index | FreshBit when not yet taken
    uint8_t reader_ = 2;  // the presenter's slot
    bool hasCurrent_ = false;
    std::atomic<uint64_t> published_{0};
    int last_ = -1;  // the slot published last, to spot repeats
};
