#pragma once
// When the show is ready for each of the tune's markers, and so how long each section of the tune
// lasts. The show counts frames and waits on the player's state bytes; the tune counts rows. This
// file walks the show's scenes in a run without a key press, from the first row of the module, and
// puts every marker on the first musical boundary at or a little after the moment the show can
// take it. All the figures it rests on are the constants below: change one and the tune's
// sections and the cue sheet follow.
//
// A frame loop tests its marker after each frame, so a wait ends with the first frame that ends
// after the marker flips; a held picture polls and ends at once. The table for the current
// constants (seconds from the module's first row):
//
//   scene                          frames   starts at   ended by (order row: cue)
//   wait for 25 player ticks           35       0.000   -
//   opening bands                      85       0.500   -
//   wait for byte 2 = 2                15       1.713   0 16: set 2 2
//   first title                       158       1.927   -
//   boxes alone                       199       4.181   -
//   second title                      158       7.020   -
//   wait for byte 1 = 1                23       9.275   2 0: set 1 1 (drive)
//   pulse 1                            15+      9.603   2 32: set 1 1
//   pulse 2                            15+     13.454   3 0: set 1 1
//   pulse 3                            15+     17.296   3 32: set 1 1
//   pulse 4                            15+     21.137   4 0: set 1 1 (slideshow)
//   wait for byte 1 once more           1     24.978   -
//   picture 1 .. 11                  ~404     24.993   every 3 bars: add 1 2
//   picture 12                        ~404     82.560   13 16: set 5 1 (calm)
//   return to the boxes               ~271     88.320   14 16: add 5 1
//   three credits                     474     92.174   -
//   wait for byte 6 = 1                29     98.937   15 28: set 6 1
//   greeting waves                    624     99.366   -
//   wait for byte 9 = 1                47    108.269   17 0: set 9 1 (finale)
//   final picture                    ~290    108.967   17 32: add 9 1
//   fade to black                      64    112.818   -
//   show ends                                113.731
//
// (PlanShow computes the same table and MakeMusic writes it at the top of the cue sheet; that
// copy is the one to trust when the constants change.)
#include <string>
#include <vector>

namespace ShowTiming {

// The display: 25.175 MHz dot clock, 800 x 449 dots a frame. Each show frame is one retrace.
constexpr double FramesPerSecond = 25.175e6 / (800.0 * 449.0);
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
constexpr int OpeningFrames = 85;
constexpr int TitleFrames = 158;
constexpr int BoxesAloneFrames = 199;
constexpr int PulseFrames = 15;
constexpr int Pulses = 4;
constexpr int PicturesOnByte1 = 11;
constexpr int Credits = 3;
constexpr int GreetingWaveFrames[] = {316, 308};
constexpr int FadeToBlackFrames = 64;
// Loading a picture: 65078 bytes from disk at about 2 MB/s, then one retrace before the copy.
constexpr double PictureLoadSeconds = 65078 * 500e-9 + 1.0 / FramesPerSecond;
// An unpaced palette fade: 64 steps of 256 entries, each read and written through four ports.
constexpr double PaletteFadeSeconds = 64 * 256 * 8 * 1e-6;

// The tune's choices.
constexpr double MarkerMarginSeconds = 0.1;  // room for frame jitter before a marker may come
constexpr int PulseSpacingBars = 2;          // the boxes swell on every other downbeat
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

enum class CueOperation { Set, Add };

struct PlannedCue {
    int Row;  // counted from the module's first row, across the whole tune
    CueOperation Operation;
    int Byte;
    int Value;
    std::string Comment;
};

struct SceneTiming {
    std::string Scene;
    int Frames;           // frames drawn, or frames' worth of time for a held picture
    double StartSeconds;  // from the module's first row
    int EndingCue;        // index into ShowPlan::Cues, or -1 when the scene ends by itself
};

struct ShowPlan {
    std::vector<TuneSection> Sections;  // in playing order, each a whole number of bars
    std::vector<PlannedCue> Cues;       // in playing order
    std::vector<SceneTiming> Scenes;
    double ShowEndSeconds = 0.0;
    int RestartSection = 0;  // the section the tune loops back to
};

ShowPlan PlanShow();
