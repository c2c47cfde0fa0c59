#include "host/window/WindowFrameMailbox.h"

WindowFrameMailbox::WindowFrameMailbox() : slots_(new DisplayFrame[3]) {}

bool WindowFrameMailbox::Publish(const DisplayFrame& frame) {
    // The slot published last is never written again until another has been published after
    // it (the presenter only reads it), so it can be compared without a copy of its own.
    if (last_ >= 0) {
        const DisplayFrame& last = slots_[size_t(last_)];
        if (frame.mode == last.mode && frame.pixels == last.pixels && frame.dac == last.dac &&
            frame.rowDac == last.rowDac && frame.laterDacs == last.laterDacs)
            return false;
    }
    slots_[writer_] = frame;
    last_ = writer_;
    // acq_rel: the presenter must see the whole frame before it sees the index, and the slot
    // we get back must be one the presenter has finished reading.
    uint8_t previous = shared_.exchange(uint8_t(writer_ | FreshBit), std::memory_order_acq_rel);
    writer_ = uint8_t(previous & ~FreshBit);
    published_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

const DisplayFrame* WindowFrameMailbox::TakeNewest() {
    if (!(shared_.load(std::memory_order_acquire) & FreshBit)) return nullptr;
    uint8_t previous = shared_.exchange(reader_, std::memory_order_acq_rel);
    reader_ = uint8_t(previous & ~FreshBit);
    hasCurrent_ = true;
    return &slots_[reader_];
}
