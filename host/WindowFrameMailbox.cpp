#include "host/WindowFrameMailbox.h"

WindowFrameMailbox::WindowFrameMailbox()
    : slots_(new DisplayFrame[3]), last_(new DisplayFrame) {}

bool WindowFrameMailbox::Publish(const DisplayFrame& frame) {
    if (hasLast_ && frame.mode == last_->mode && frame.pixels == last_->pixels &&
        frame.dac == last_->dac)
        return false;
    *last_ = frame;
    hasLast_ = true;
    slots_[writer_] = frame;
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
