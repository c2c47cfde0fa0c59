/*
 * Passes frames from one writing thread to one reading thread through a fixed buffer. Both
 * counters only grow and are reduced to a buffer index when frames are copied, so their difference
 * is the fill level and a full ring differs from an empty one. Each side stores only its own
 * counter, after its copy, and reads the other's to learn how far it may go.
 */
#include "host/window/AudioRing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<StereoFrame> && std::is_trivially_destructible_v<StereoFrame>);

void AudioRing::Free::operator()(StereoFrame* frames) const { std::free(frames); }

// At least one frame is allocated, so that a null result means failure even for a capacity of
// zero.
AudioRing::AudioRing(size_t capacityFrames)
    : capacity_(capacityFrames), buffer_(static_cast<StereoFrame*>(std::calloc(std::max<size_t>(capacityFrames, 1), sizeof(StereoFrame)))) {
    if (!buffer_) throw std::bad_alloc();
}

namespace {
// Frames are plain pairs of samples: a run of them moves in at most two copies, one up to the
// ring's end and one from its start.
void CopyIntoRing(StereoFrame* ring, size_t size, uint64_t at, const StereoFrame* frames, size_t count) {
    const size_t start = size_t(at % size);
    // With a size of 8, position 14 and 5 frames, the start is 6: two frames go to the end and
    // three to the beginning.
    const size_t first = std::min(count, size - start);
    std::memcpy(ring + start, frames, first * sizeof(StereoFrame));
    std::memcpy(ring, frames + first, (count - first) * sizeof(StereoFrame));
}
void CopyOutOfRing(const StereoFrame* ring, size_t size, uint64_t at, StereoFrame* frames, size_t count) {
    const size_t start = size_t(at % size);
    const size_t first = std::min(count, size - start);
    std::memcpy(frames, ring + start, first * sizeof(StereoFrame));
    std::memcpy(frames + first, ring, (count - first) * sizeof(StereoFrame));
}
}  // namespace

size_t AudioRing::Write(const StereoFrame* frames, size_t count) {
    const uint64_t written = written_.load(std::memory_order_relaxed);
    const uint64_t read = read_.load(std::memory_order_acquire);
    const size_t room = capacity_ - size_t(written - read);
    const size_t n = std::min(count, room);
    if (n > 0) CopyIntoRing(buffer_.get(), capacity_, written, frames, n);
    // Released after the copy, so that a reader who sees the new count also sees the frames.
    written_.store(written + n, std::memory_order_release);
    return n;
}

size_t AudioRing::Read(StereoFrame* frames, size_t count) {
    const uint64_t read = read_.load(std::memory_order_relaxed);
    const uint64_t written = written_.load(std::memory_order_acquire);
    const size_t n = std::min(count, size_t(written - read));
    if (n > 0) CopyOutOfRing(buffer_.get(), capacity_, read, frames, n);
    // Frees the slots only once they are copied out; earlier, the writer could overwrite them.
    read_.store(read + n, std::memory_order_release);
    return n;
}

size_t AudioRing::Available() const {
    return size_t(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}
