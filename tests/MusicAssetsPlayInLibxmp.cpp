// libxmp plays music.mod whole: it lasts long enough, loops and plays on, keeps below full scale
// at 48 kHz stereo 16-bit, and its markers, timed by libxmp's own playback, come when a show run
// without a key is ready for them.
#include "tests/MusicAssetsCueSheet.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "show/TimelineCounts.h"
#include "vga/VgaGraphics.h"

namespace {

constexpr int SampleRate = 48000;
// A marker comes "a little after" the show is ready: about a bar of 125 BPM at most; the pulses
// of the boxes come every other bar.
constexpr double MarkerWaitAtMost = 2.0;
// Four beats at 125 BPM last 1.92 s, so every other bar means 3.84 s, just under this limit.
constexpr double PulseWaitAtMost = 4.0;

// Filled once by RenderWhole; when Loaded is false the other fields keep their defaults, so each
// test asserts Loaded before it reads them.
struct Rendering {
    bool Loaded = false;
    std::vector<double> TickStarts;                // seconds, in playing order, up to the loop
    std::map<std::pair<int, int>, double> RowStarts;  // (order, row) -> first tick heard
    double SecondsToLoop = 0.0;
    int Peak = 0;               // largest absolute 16-bit sample, whole render
    int PeakAfterLoop = 0;
    // Stays -1 until the loop is seen, so it also tells RenderWhole that SecondsToLoop is still to
    // be noted.
    int PositionAfterLoop = -1;
};

// Renders until the tune has looped and played five more seconds.
Rendering RenderWhole()
{
    Rendering rendering;
    const std::vector<uint8_t> module = ReadMusicAsset("music.mod");
    xmp_context context = xmp_create_context();
    if (module.empty() ||
        xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) != 0) {
        xmp_free_context(context);
        return rendering;
    }
    rendering.Loaded = true;
    xmp_start_player(context, SampleRate, 0);
    long samples = 0;
    xmp_frame_info frame;
    while (xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &frame);
        // Taken before this buffer is added to the count, so it is the time at which the tick
        // begins, not the one at which it ends.
        const double start = static_cast<double>(samples) / SampleRate;
        const bool looped = frame.loop_count > 0;
        if (looped && rendering.PositionAfterLoop < 0) {
            rendering.SecondsToLoop = start;
            rendering.PositionAfterLoop = frame.pos;
        }
        if (!looped) {
            rendering.TickStarts.push_back(start);
            // Tick 0 opens a row. emplace leaves an existing entry alone, so a row that is played
            // again keeps the time it was first heard.
            if (frame.frame == 0) {
                rendering.RowStarts.emplace(std::make_pair(frame.pos, frame.row), start);
            }
        }
        const auto* pcm = static_cast<const int16_t*>(frame.buffer);
        // buffer_size is in bytes; halving it gives the 16-bit samples of both channels together.
        for (int i = 0; i < frame.buffer_size / 2; ++i) {
            // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
            const int level = std::abs(static_cast<int>(pcm[i]));
            rendering.Peak = std::max(rendering.Peak, level);
            if (looped) {
                rendering.PeakAfterLoop = std::max(rendering.PeakAfterLoop, level);
            }
        }
        // Four bytes make one stereo sample. At 125 BPM a tick lasts 20 ms, which is 960 stereo
        // samples or 3840 bytes, and the count grows by 960.
        samples += frame.buffer_size / 4;
        // The 600 s limit ends the render of a tune that does not loop; PositionAfterLoop is then
        // still -1, which the loop test reports.
        if ((looped && start > rendering.SecondsToLoop + 5.0) || start > 600.0) {
            break;
        }
    }
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return rendering;
}

const Rendering& Whole()
{
    // A function-local static is built on the first call, so the tests of one process share a
    // single render.
    static const Rendering rendering = RenderWhole();
    return rendering;
}

double Dbfs(int peak)
{
    // 32768 gives 0 dB and 16384 about -6.02 dB. A peak of 0 gives minus infinity, which fails the
    // lower bounds in the tests.
    return 20.0 * std::log10(peak / 32768.0);
}

TEST(MusicInLibxmp, PlaysTwoMinutesAtLeastThenLoopsAndPlaysOn)
{
    const Rendering& rendering = Whole();
    ASSERT_TRUE(rendering.Loaded);
    EXPECT_GT(rendering.SecondsToLoop, 120.0);
    EXPECT_LT(rendering.SecondsToLoop, 200.0);
    ASSERT_GE(rendering.PositionAfterLoop, 0) << "the tune never loops";
    EXPECT_GT(rendering.PositionAfterLoop, 0) << "it should loop into the tune, past the intro";
    EXPECT_GT(Dbfs(rendering.PeakAfterLoop), -20.0) << "silence after the loop";
}

TEST(MusicInLibxmp, PeakLeavesHeadroomBelowFullScale)
{
    const Rendering& rendering = Whole();
    ASSERT_TRUE(rendering.Loaded);
    const double peak = Dbfs(rendering.Peak);
    RecordProperty("PeakDbfs", std::to_string(peak));
    EXPECT_LT(peak, -1.0) << "less than 1 dB below full scale";
    EXPECT_GT(peak, -6.0) << "the mix has become much quieter than it needs to be";
}

// A run of the show without a key, against the state bytes that the cue sheet sets at the times
// libxmp plays its rows.
class ShowAgainstMarkers {
public:
    // VGA timing of 800 pixel clocks by 449 lines at 25.175 MHz: about 14.27 ms a frame, or 70 Hz.
    static constexpr double FrameSeconds = 800.0 * 449.0 / 25.175e6;
    // 65078 bytes at 500 ns are about 32.5 ms; with one frame added, about 46.8 ms.
    static constexpr double PictureLoadSeconds = 65078 * 500e-9 + FrameSeconds;
    static constexpr double PaletteFadeSeconds = 64 * 256 * 8 * 1e-6;
    // Bounds both waiting methods, so a missing marker ends in a failed expectation and not in an
    // endless loop.
    static constexpr double GiveUpSeconds = 30.0;

    struct Event {
        double Seconds;
        MusicCue Cue;
    };

    // The events must be in ascending time, because Apply stops at the first one that is not yet
    // due.
    explicit ShowAgainstMarkers(std::vector<Event> events) : events_(std::move(events)) {}

    double Now() const { return now_; }
    int Byte(int index) const { return bytes_[index]; }
    void Write(int index, int value) { bytes_[index] = static_cast<uint8_t>(value); }

    // Every event due in the span is applied before the caller can look, so only the last value of
    // a byte is seen. EventsWithin finds the ones in between.
    void Spend(double seconds)
    {
        now_ += seconds;
        Apply();
    }
    void Frames(int count) { Spend(count * FrameSeconds); }

    // A frame loop: draws frames until `done` holds after one; returns the seconds it took.
    double FramesUntil(const std::function<bool()>& done)
    {
        const double start = now_;
        // The test comes after the frame, so at least one frame passes even if `done` holds
        // already.
        do {
            Frames(1);
        } while (!done() && now_ - start < GiveUpSeconds);
        return now_ - start;
    }

    // A held picture polls without frames: it ends the moment a marker makes `done` hold.
    double HeldUntil(const std::function<bool()>& done)
    {
        const double start = now_;
        // Only an event can change a byte here, so the clock jumps from one to the next. If `done`
        // holds at the start, no time passes.
        while (!done() && next_ < events_.size() && events_[next_].Seconds - start < GiveUpSeconds) {
            now_ = std::max(now_, events_[next_].Seconds);
            Apply();
        }
        return now_ - start;
    }

    // Markers that flipped inside the last `seconds`, so were overwritten or came too early.
    int EventsWithin(double from, double to, int byte) const
    {
        // An event exactly at `from` is left out because Apply has already run it by then; one
        // exactly at `to` counts.
        return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const Event& event) {
            return event.Cue.Byte == byte && event.Seconds > from && event.Seconds <= to;
        }));
    }

private:
    // next_ moves past each event as it is applied, so none takes effect twice. An add wraps at
    // eight bits: 255 plus 1 stores 0.
    void Apply()
    {
        while (next_ < events_.size() && events_[next_].Seconds <= now_) {
            const MusicCue& cue = events_[next_].Cue;
            bytes_[cue.Byte] = static_cast<uint8_t>(cue.Add ? bytes_[cue.Byte] + cue.Value : cue.Value);
            ++next_;
        }
    }

    std::vector<Event> events_;
    size_t next_ = 0;
    double now_ = 0.0;
    std::array<uint8_t, 256> bytes_{};
};

TEST(MusicInLibxmp, MarkersComeWhenTheShowIsReadyForThem)
{
    const Rendering& rendering = Whole();
    ASSERT_TRUE(rendering.Loaded);
    // Guards the read of TickStarts[25] below.
    ASSERT_GT(rendering.TickStarts.size(), 25u);
    const std::vector<uint8_t> text = ReadMusicAsset("music.cue");
    const ParsedCueSheet sheet = ParseMusicCueSheet(std::string(text.begin(), text.end()));
    ASSERT_EQ(sheet.Error, "");
    std::vector<ShowAgainstMarkers::Event> events;
    for (const MusicCue& cue : sheet.Cues) {
        const auto heard = rendering.RowStarts.find({cue.Order, cue.Row});
        ASSERT_NE(heard, rendering.RowStarts.end()) << "libxmp never plays " << cue.Order << " " << cue.Row;
        events.push_back({heard->second, cue});
    }
    // Cues on one row share a time, and the stable sort keeps them in sheet order: set 5 then add
    // 1 gives 6, the reverse gives 5.
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.Seconds < b.Seconds; });

    ShowAgainstMarkers show(events);
    // The marker must be absent when the scene gets here and then arrive within `atMost`. `byte`
    // serves the message only; `done` does the test.
    auto expectWait = [&](const char* scene, int byte, const std::function<bool()>& done,
                          double atMost = MarkerWaitAtMost) {
        EXPECT_FALSE(done()) << scene << ": the marker came before the show was ready";
        const double seconds = show.FramesUntil(done);
        EXPECT_TRUE(done()) << scene << ": no marker";
        EXPECT_LE(seconds, atMost) << scene << " waits too long (byte " << byte << ")";
    };
    auto expectFewSeconds = [&](const std::string& scene, double seconds) {
        EXPECT_GE(seconds, 2.0) << scene;
        EXPECT_LE(seconds, 8.0) << scene;
    };

    // Entry 25 is the start of the 26th tick, so 25 ticks have played in full.
    show.Spend(rendering.TickStarts[25]);  // the player has counted 25 ticks
    show.Frames(TimelineCounts::OpeningFrames);
    expectWait("after the opening", 2, [&] { return show.Byte(2) == 2; });
    show.Frames(2 * TimelineCounts::TitleFrames + TimelineCounts::BoxesAloneFrames);
    expectWait("after the titles", 1, [&] { return show.Byte(1) == 1; });
    for (int pulse = 1; pulse <= TimelineCounts::Pulses; ++pulse) {
        const double swellStart = show.Now();
        show.Frames(TimelineCounts::PulseFrames);
        // The write of 0 below would wipe out a marker that came during the swell, and the show
        // would wait for one more.
        EXPECT_EQ(show.EventsWithin(swellStart, show.Now(), 1), 0) << "a marker lost under pulse " << pulse;
        show.Write(1, 0);
        expectWait("after a pulse", 1, [&] { return show.Byte(1) == 1; }, PulseWaitAtMost);
    }
    // The last pulse's wait leaves byte 1 at 1, so this costs a single frame.
    show.FramesUntil([&] { return show.Byte(1) == 1; });
    for (int picture = 1; picture <= TimelineCounts::PicturesOnByte1; ++picture) {
        // Saved before loading, so one marker may fall in the load. A picture saved at 1 is held
        // until the byte reaches 3. From 254 the byte would have to pass 255, which it cannot.
        const int saved = show.Byte(1);
        ASSERT_LT(saved, 254) << "picture " << picture << " could never end";
        show.Spend(ShowAgainstMarkers::PictureLoadSeconds);
        EXPECT_LE(show.Byte(1), saved + 1) << "picture " << picture << " ended while it was loading";
        expectFewSeconds("picture " + std::to_string(picture),
                         show.HeldUntil([&] { return show.Byte(1) > saved + 1; }));
    }
    show.Spend(ShowAgainstMarkers::PictureLoadSeconds);
    EXPECT_NE(show.Byte(5), 1) << "picture 12 ended while it was loading";
    expectFewSeconds("picture 12", show.HeldUntil([&] { return show.Byte(5) == 1; }));
    show.Spend(2 * ShowAgainstMarkers::PaletteFadeSeconds);
    // Read after the fades, so a marker that comes during them is part of the saved value and the
    // wait is for the one after it.
    const int boxesSaved = show.Byte(5);
    expectFewSeconds("return to the boxes", show.FramesUntil([&] { return show.Byte(5) == boxesSaved + 1; }));
    show.Frames(TimelineCounts::Credits * TimelineCounts::TitleFrames);
    expectWait("after the credits", 6, [&] { return show.Byte(6) == 1; });
    show.Frames(TimelineCounts::GreetingFrames(TimelineCounts::Greetings[0]) +
                TimelineCounts::GreetingFrames(TimelineCounts::Greetings[1]));
    expectWait("after the greeting waves", 9, [&] { return show.Byte(9) == 1; });
    // The wait above ended with byte 9 at 1; the picture is held until the byte rises beyond that,
    // and a rise during the fades or the load would end it early.
    const int finalSaved = show.Byte(9);
    show.Spend(2 * ShowAgainstMarkers::PaletteFadeSeconds + ShowAgainstMarkers::PictureLoadSeconds);
    EXPECT_LE(show.Byte(9), finalSaved) << "the final picture ended while it faded in";
    expectFewSeconds("final picture", show.HeldUntil([&] { return show.Byte(9) > finalSaved; }));
    show.Frames(FadeSteps);  // the fade to black, one retrace a step

    RecordProperty("ShowSeconds", std::to_string(show.Now()));
    EXPECT_GE(show.Now(), 110.0) << "about two minutes at least";
    EXPECT_LE(show.Now(), 180.0) << "three minutes at most";
    // The show may outlast the first pass of the tune, but by less than a minute. The events hold
    // only first-pass times, so no marker is repeated after the loop.
    EXPECT_LT(show.Now(), rendering.SecondsToLoop + 60.0);
}

}  // namespace
