/*
 * Works out when each scene of the show runs and on which tune row its marker must fall, then
 * derives the lengths of the tune's sections from those rows. A walk object carries a clock
 * through the scenes in order; each step records a scene, and a cue if a marker ends it, and moves
 * the clock on. Later rows depend on that clock, so the calls must stay in show order. Rows that
 * open a section lie on whole bars, which the section lengths at the end rely on.
 */
#include "assets/music/ShowSchedule.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace ShowTiming;

// FramesPerSecond counts screen retraces, and a show frame lasts RetracesPerShowFrame of them.
constexpr double FrameSeconds = RetracesPerShowFrame / FramesPerSecond;
constexpr double BarSeconds = RowsPerBar * RowSeconds;

double TimeOfRow(int row) { return row * RowSeconds; }

// The first row on a grid of `gridRows` rows that is heard at or after `seconds`.
int FirstRowAtOrAfter(double seconds, int gridRows) {
    // The small subtraction keeps a time that lies on the grid from being pushed to the next step
    // by rounding error. On a 16-row grid, a time at row 32 stays at 32 and one at row 33 goes to
    // 48.
    const double grids = std::ceil(seconds / RowSeconds / gridRows - 1e-9);
    return static_cast<int>(grids) * gridRows;
}

// Frames that a marker wait draws when it starts at `start` and its marker flips at `marker`:
// at least one, and the last one is the first to end at or after the flip.
int FramesUntilMarker(double start, double marker) {
    // A marker 2.3 frames after the start gives 3 frames; one that has already flipped gives 1.
    return std::max(1, static_cast<int>(std::ceil((marker - start) / FrameSeconds - 1e-9)));
}

// Walks the show, scene by scene, keeping the clock.
class ShowWalk {
public:
    // The walk writes into the caller's plan through a reference, so the plan must outlive it.
    explicit ShowWalk(ShowPlan& plan) : plan_(plan) {}

    double Now() const { return now_; }

    void CountedScene(const std::string& scene, int frames) {
        plan_.Scenes.push_back({scene, frames, now_, -1});
        now_ += frames * FrameSeconds;
    }

    // A scene that spends `leadSeconds` first (counted frames, fades) and then runs frames until
    // the marker at `row` has flipped.
    void FramesUntil(const std::string& scene, double leadSeconds, int row, CueOperation operation, int byte, int value,
                     const std::string& comment) {
        // The clock advances by the exact lead time, while the lead is rounded to frames just for
        // the table. It ends on a frame boundary, so it can lie past the marker's row: a flip
        // after 2.3 frames moves it by 3. AddCue has to run before the clock moves, since it
        // records the current time as the scene's start.
        const double waitStart = now_ + leadSeconds;
        const int waitFrames = FramesUntilMarker(waitStart, TimeOfRow(row));
        AddCue(scene, static_cast<int>(std::lround(leadSeconds / FrameSeconds)) + waitFrames, row, operation, byte,
               value, comment);
        now_ = waitStart + waitFrames * FrameSeconds;
    }

    // A held picture (or anything unpaced) that polls its marker and ends the moment it flips.
    void HeldUntil(const std::string& scene, int row, CueOperation operation, int byte, int value,
                   const std::string& comment) {
        // No rounding up to a frame here: the clock lands exactly on the row, and the frame count
        // is for the table. The row must not lie before the current time, or the clock would run
        // backwards.
        const int frames = static_cast<int>(std::lround((TimeOfRow(row) - now_) / FrameSeconds));
        AddCue(scene, frames, row, operation, byte, value, comment);
        now_ = TimeOfRow(row);
    }

    // A stretch measured in time, not frames (the tick wait before the timeline).
    void TimedScene(const std::string& scene, double seconds) {
        plan_.Scenes.push_back({scene, static_cast<int>(std::lround(seconds / FrameSeconds)), now_, -1});
        now_ += seconds;
    }

private:
    void AddCue(const std::string& scene, int frames, int row, CueOperation operation, int byte, int value,
                const std::string& comment) {
        // The cue goes in first, so that the last index of Cues is the one this scene refers to.
        plan_.Cues.push_back({row, operation, byte, value, comment});
        plan_.Scenes.push_back({scene, frames, now_, static_cast<int>(plan_.Cues.size()) - 1});
    }

    ShowPlan& plan_;
    double now_ = 0.0;
};

}  // namespace

ShowPlan PlanShow() {
    ShowPlan plan;
    ShowWalk walk(plan);

    walk.TimedScene("wait for 25 player ticks", TicksBeforeTimeline * TickSeconds);
    walk.CountedScene("opening bands", OpeningFrames);

    // The margin places the flip after the planned start of the wait, so a show running slightly
    // late can still be waiting when it comes.
    walk.FramesUntil("wait for byte 2 = 2", 0.0, FirstRowAtOrAfter(walk.Now() + MarkerMarginSeconds, RowsPerBeat),
                     CueOperation::Set, 2, 2, "ends the wait after the opening bands; the first title starts");
    walk.CountedScene("first title", TitleFrames);
    walk.CountedScene("boxes alone", BoxesAloneFrames);
    walk.CountedScene("second title", TitleFrames);

    // The second bound holds the drive back until the shortest intro and the whole build-up have
    // been played, even if the titles finish sooner.
    const int driveRow = std::max(FirstRowAtOrAfter(walk.Now() + MarkerMarginSeconds, RowsPerBar),
                                  (MinimumIntroBars + BuildUpBars) * RowsPerBar);
    walk.FramesUntil("wait for byte 1 = 1", 0.0, driveRow, CueOperation::Set, 1, 1,
                     "ends the wait after the titles; pulse 1 of the boxes starts with the drive");

    int previousPulseRow = driveRow;
    for (int pulse = 1; pulse <= Pulses; ++pulse) {
        const double ready = walk.Now() + PulseFrames * FrameSeconds;
        // A pulse ends on a bar that is late enough for its own frames plus the margin and at
        // least PulseSpacingBars after the previous marker. Both bounds are multiples of a bar, so
        // the result is too.
        const int row = std::max(FirstRowAtOrAfter(ready + MarkerMarginSeconds, RowsPerBar),
                                 previousPulseRow + PulseSpacingBars * RowsPerBar);
        const std::string next =
            pulse < Pulses ? "pulse " + std::to_string(pulse + 1) + " starts" : "the slideshow starts with picture 1";
        walk.FramesUntil("pulse " + std::to_string(pulse) + " (15 swollen, then waiting)", PulseFrames * FrameSeconds,
                         row, CueOperation::Set, 1, 1,
                         "ends the wait after pulse " + std::to_string(pulse) + "; " + next);
        previousPulseRow = row;
    }
    // The last pulse's marker is the musical start of the slideshow; the clock may already be up
    // to a frame beyond it.
    const int slideshowRow = previousPulseRow;
    walk.CountedScene("wait for byte 1 once more", 1);

    // Loading is counted as part of the picture's scene, and the minimum time on screen starts
    // after it. Byte 1 stands at 1 after the last pulse, so the additions take it to 3, 5 and so
    // on.
    for (int picture = 1; picture <= PicturesOnByte1; ++picture) {
        const double shown = walk.Now() + PictureLoadSeconds;
        walk.HeldUntil(
            "picture " + std::to_string(picture), FirstRowAtOrAfter(shown + PictureMinimumSeconds, RowsPerBar),
            CueOperation::Add, 1, 2,
            "ends picture " + std::to_string(picture) + "; picture " + std::to_string(picture + 1) + " is loaded");
    }
    const double lastPictureShown = walk.Now() + PictureLoadSeconds;
    // Kept in a variable because this row is also the border between the slideshow and calm
    // sections.
    const int calmRow = FirstRowAtOrAfter(lastPictureShown + PictureMinimumSeconds, RowsPerBar);
    walk.HeldUntil("picture 12", calmRow, CueOperation::Set, 5, 1,
                   "ends picture 12; the return to the boxes starts with the calm part");

    const double boxesBack = walk.Now() + 2 * PaletteFadeSeconds;
    walk.FramesUntil("return to the boxes (two fades, then frames)", 2 * PaletteFadeSeconds,
                     FirstRowAtOrAfter(boxesBack + BoxesMinimumSeconds, RowsPerBar), CueOperation::Add, 5, 1,
                     "ends the return to the boxes; the credits start");

    walk.CountedScene("three credits", Credits * TitleFrames);
    walk.FramesUntil("wait for byte 6 = 1", 0.0, FirstRowAtOrAfter(walk.Now() + MarkerMarginSeconds, RowsPerBeat),
                     CueOperation::Set, 6, 1, "ends the wait after the credits; the greeting waves start");
    walk.CountedScene("first greeting wave", GreetingWaveFrames[0]);
    walk.CountedScene("second greeting wave", GreetingWaveFrames[1]);

    // Uses the bar grid, unlike the wait before the greetings, which may end on a beat, because a
    // new section starts here.
    const int finaleRow = FirstRowAtOrAfter(walk.Now() + MarkerMarginSeconds, RowsPerBar);
    walk.FramesUntil("wait for byte 9 = 1", 0.0, finaleRow, CueOperation::Set, 9, 1,
                     "ends the wait after the greeting waves; the final picture starts with the finale");

    const double finalShown = walk.Now() + 2 * PaletteFadeSeconds + PictureLoadSeconds;
    walk.HeldUntil("final picture (two fades, then held)",
                   FirstRowAtOrAfter(finalShown + FinalPictureMinimumSeconds, RowsPerBar), CueOperation::Add, 9, 1,
                   "ends the final picture; the fade to black starts while the music plays on");
    walk.TimedScene("fade to black", FadeToBlackFrames / FramesPerSecond);  // one retrace a step
    plan.ShowEndSeconds = walk.Now();

    // The finale plays on past the fade and ends on a whole pattern, then the tune loops.
    const int barsAfterFinaleStart =
        static_cast<int>(std::ceil((plan.ShowEndSeconds - TimeOfRow(finaleRow)) / BarSeconds)) + 1;
    int finaleBars = std::max(MinimumFinaleBars, barsAfterFinaleStart);
    finaleBars = (finaleBars + BarsPerPattern - 1) / BarsPerPattern * BarsPerPattern;

    const int introBars = driveRow / RowsPerBar - BuildUpBars;
    // The divisions leave no remainder, as these rows are on the bar grid. The sections before the
    // finale add up to finaleRow, so the music changes on the same rows as the cues.
    plan.Sections = {
        {SectionStyle::Intro, introBars},
        {SectionStyle::BuildUp, BuildUpBars},
        {SectionStyle::Drive, (slideshowRow - driveRow) / RowsPerBar},
        {SectionStyle::Slideshow, (calmRow - slideshowRow) / RowsPerBar},
        {SectionStyle::Calm, (finaleRow - calmRow) / RowsPerBar},
        {SectionStyle::Finale, finaleBars},
    };
    // This is an index into the list above, so inserting a section ahead of the drive means
    // changing it as well.
    plan.RestartSection = 2;  // loop into the drive: the intro and build-up play once
    return plan;
}
