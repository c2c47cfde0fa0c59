#pragma once
// Sound handed from one thread to another: a single-producer single-consumer ring of 16-bit
// stereo sample frames at 48 kHz. The window writes each tick's sound into it on the machine
// thread and its audio device's callback drains it on its own. Lock-free: the two sides share
// only two atomic counters.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "machine/StereoFrame.h"

class AudioRing {
public:
    explicit AudioRing(size_t capacityFrames = 1 << 16);

    // Producer side. Returns the number of frames stored (fewer when the ring is full).
    size_t Write(const StereoFrame* frames, size_t count);
    // Consumer side. Returns the number of frames taken.
    size_t Read(StereoFrame* frames, size_t count);

    size_t Available() const;  // frames waiting to be read
    size_t Capacity() const { return capacity_; }
    uint64_t TotalWritten() const { return written_.load(std::memory_order_acquire); }
    uint64_t TotalRead() const { return read_.load(std::memory_order_acquire); }

private:
    // Zeroed memory from calloc (StereoFrame is a plain pair of samples that such memory holds
    // as it is): a new ring costs no pass over its frames, which a run of many short sessions
    // (the fuzz targets) would otherwise pay for each.
    struct Free {
        void operator()(StereoFrame* frames) const;
    };
    size_t capacity_;
    std::unique_ptr<StereoFrame[], Free> buffer_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
};
