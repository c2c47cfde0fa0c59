/*
 * Every change these methods make to the length of `out` is matched in `placed_`, which counts
 * from the stream's start, so positions stay right after the caller has taken samples off the
 * front.
 */
#include "host/headless/RecordedAudioTimeline.h"

#include <algorithm>

void RecordedAudioTimeline::PadTo(uint64_t end, std::vector<StereoFrame>& out) {
    if (end <= placed_) return;
    out.resize(out.size() + size_t(end - placed_));
    placed_ = end;
}

void RecordedAudioTimeline::Add(ClockTime heardAt, std::span<const StereoFrame> samples, std::vector<StereoFrame>& out) {
    uint64_t start = SampleAt(heardAt);
    PadTo(start, out);
    if (start < placed_) {
        // With 100 samples placed, a batch of 25 that starts at 90 loses its first 10, and the
        // stream then reaches 115.
        const uint64_t overlap = placed_ - start;
        if (overlap >= samples.size()) return;
        samples = samples.subspan(size_t(overlap));
    }
    out.insert(out.end(), samples.begin(), samples.end());
    placed_ += samples.size();
}

void RecordedAudioTimeline::EndAt(uint64_t end, std::vector<StereoFrame>& out) {
    PadTo(end, out);
    // The count placed goes back with the samples taken off: what is sent is reckoned from it.
    const uint64_t beyond = std::min<uint64_t>(placed_ - end, out.size());
    out.resize(out.size() - size_t(beyond));
    placed_ -= beyond;
}
