/*
 * Passes stereo frames from one writing thread to one reading thread without locks, using running
 * totals that wrap only when indexing.
 */
#include "machine/AudioRing.h"

#include <algorithm>

AudioRing::AudioRing(size_t capacityFrames) : buffer_(capacityFrames) {}

size_t AudioRing::Write(const StereoFrame* frames, size_t count) {
    const uint64_t written = written_.load(std::memory_order_relaxed);
    const uint64_t read = read_.load(std::memory_order_acquire);
    // With 8 slots, written 10 and read 5, room is 3 and the next slot is 2.
    const size_t room = buffer_.size() - size_t(written - read);
    const size_t n = std::min(count, room);
    for (size_t i = 0; i < n; ++i) buffer_[size_t((written + i) % buffer_.size())] = frames[i];
    // Stored after the copy, so that Read never takes slots not yet filled.
    written_.store(written + n, std::memory_order_release);
    return n;
}

size_t AudioRing::Read(StereoFrame* frames, size_t count) {
    const uint64_t read = read_.load(std::memory_order_relaxed);
    const uint64_t written = written_.load(std::memory_order_acquire);
    const size_t n = std::min(count, size_t(written - read));
    for (size_t i = 0; i < n; ++i) frames[i] = buffer_[size_t((read + i) % buffer_.size())];
    // Hands the slots back to Write, so it must follow the copy.
    read_.store(read + n, std::memory_order_release);
    return n;
}

size_t AudioRing::Available() const {
    return size_t(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}
