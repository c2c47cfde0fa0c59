#pragma once
// The sound of a recording as one stream from time 0: batches of samples placed where they are
// heard, silence in the gaps, the stream never going back. The recording's sound thus starts
// with the silence before the music and stays silent while the music is stopped.
#include <cstdint>
#include <span>
#include <vector>

#include "machine/Clock.h"
#include "machine/StereoFrame.h"

class RecordedAudioTimeline {
public:
    // The sample at which sound heard at `time` starts.
    static constexpr uint64_t SampleAt(ClockTime time) { return time <= 0 ? 0 : uint64_t(time / ClockUnitsPerSample); }

    // Appends the batch at its place (silence before it when it starts later than the stream
    // has reached; the part that lies before that point is dropped) to `out`.
    void Add(ClockTime heardAt, std::span<const StereoFrame> samples, std::vector<StereoFrame>& out);
    // Silence up to (not including) sample `end`.
    void PadTo(uint64_t end, std::vector<StereoFrame>& out);
    // The stream ends at sample `end`: padded to it, or what lies past it taken off the end of
    // `out` (which holds the stream's last samples).
    void EndAt(uint64_t end, std::vector<StereoFrame>& out);

    uint64_t SamplesPlaced() const { return placed_; }

private:
    uint64_t placed_ = 0;
};
