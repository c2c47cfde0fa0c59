#pragma once
// When the show is ready for each of the tune's markers, and so how long each section of the tune
// lasts. The show counts frames and waits on the player's state bytes; the tune counts rows. This
// file walks the show's scenes in a run without a key press, from the first row of the module, and
// puts every marker on the first musical boundary at or a little after the moment the show can
// take it. The frames each scene counts are the timeline's own (show/TimelineCounts.h); the rest
// it rests on are the constants below: change one and the tune's sections and the cue sheet
// follow.
//
// A frame loop tests its marker after each frame, so a wait ends with the first frame that ends
// after the marker flips; a held picture polls and ends at once. PlanShow gives each scene's
// frames and start, and MakeMusic writes that table at the top of the cue sheet (data/music.cue).
#include "demovt/CueSheet.h"
#include "show/TimelineCounts.h"
#include "vga/VgaGraphics.h"

#include <string>
#include <vector>

namespace ShowTiming {

// The display: 25.175 MHz dot clock, 800 x 449 dots a frame. Each show frame waits for one
// retrace; a machine too slow to compose a frame within one refresh would take two.
constexpr double FramesPerSecond = 25.175e6 / (800.0 * 449.0);
constexpr int RetracesPerShowFrame = 1;
// The module plays at speed 6 and 125 BPM: 50 ticks a second, 6 ticks a row.
constexpr int TicksPerRow = 6;
constexpr int BeatsPerMinute = 125;
constexpr double TickSeconds = 2.5 / BeatsPerMinute;
constexpr double RowSeconds = TicksPerRow * TickSeconds;
constexpr int RowsPerBeat = 4;
constexpr int RowsPerBar = 16;
constexpr int BarsPerPattern = 4;

// The show. The player is started at the module's first row; the show waits 25 ticks.
constexpr int TicksBeforeTimeline = 25;
using namespace TimelineCounts;
constexpr int GreetingWaveFrames[] = {GreetingFrames(Greetings[0]), GreetingFrames(Greetings[1])};
constexpr int FadeToBlackFrames = FadeSteps;  // one retrace a step
// Loading a picture: 65078 bytes from disk at about 2 MB/s, then one retrace before the copy.
constexpr double PictureLoadSeconds = 65078 * 500e-9 + 1.0 / FramesPerSecond;
// An unpaced palette fade: its steps of 256 entries, each read and written through four ports.
constexpr double PaletteFadeSeconds = FadeSteps * 256 * 8 * 1e-6;

// The tune's choices.
constexpr double MarkerMarginSeconds = 0.1;  // room for frame jitter before a marker may come
constexpr int PulseSpacingBars = 2;  // the boxes swell on every other downbeat
constexpr double PictureMinimumSeconds = 5.0;
constexpr double BoxesMinimumSeconds = 3.0;  // boxes shown between picture 12 and the credits
constexpr double FinalPictureMinimumSeconds = 5.0;
constexpr int BuildUpBars = 2;
constexpr int MinimumIntroBars = 2;
constexpr int MinimumFinaleBars = 8;

}  // namespace ShowTiming

enum class SectionStyle { Intro, BuildUp, Drive, Slideshow, Calm, Finale };

struct TuneSection {
    SectionStyle Style;
    int Bars;
};

struct PlannedCue {
    int Row;  // counted from the module's first row, across the whole tune
    CueOperation Operation;
    int Byte;
    int Value;
    std::string Comment;
};

struct SceneTiming {
    std::string Scene;
    int Frames;  // frames drawn, or frames' worth of time for a held picture
    double StartSeconds;  // from the module's first row
    int EndingCue;  // index into ShowPlan::Cues, or -1 when the scene ends by itself
};

struct ShowPlan {
    std::vector<TuneSection> Sections;  // in playing order, each a whole number of bars
    std::vector<PlannedCue> Cues;  // in playing order
    std::vector<SceneTiming> Scenes;
    double ShowEndSeconds = 0.0;
    int RestartSection = 0;  // the section the tune loops back to
};

ShowPlan PlanShow();
