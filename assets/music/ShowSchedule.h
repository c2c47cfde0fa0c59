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
//   scene                                        frames    starts  ended by
//   wait for 25 player ticks                         35     0.000  -
//   opening bands                                    85     0.500  -
//   wait for byte 2 = 2                              15     1.713  0 16 (1.920 s): set 2 2
//   first title                                     158     1.927  -
//   boxes alone                                     199     4.181  -
//   second title                                    158     7.021  -
//   wait for byte 1 = 1                              23     9.275  2 0 (9.600 s): set 1 1
//   pulse 1 (15 swollen, then waiting)              269     9.603  2 32 (13.440 s): set 1 1
//   pulse 2 (15 swollen, then waiting)              270    13.441  3 0 (17.280 s): set 1 1
//   pulse 3 (15 swollen, then waiting)              269    17.294  3 32 (21.120 s): set 1 1
//   pulse 4 (15 swollen, then waiting)              269    21.132  4 0 (24.960 s): set 1 1
//   wait for byte 1 once more                         1    24.970  -
//   picture 1                                       402    24.984  4 48 (30.720 s): add 1 2
//   picture 2                                       404    30.720  5 32 (36.480 s): add 1 2
//   picture 3                                       404    36.480  6 16 (42.240 s): add 1 2
//   picture 4                                       404    42.240  7 0 (48.000 s): add 1 2
//   picture 5                                       404    48.000  7 48 (53.760 s): add 1 2
//   picture 6                                       404    53.760  8 32 (59.520 s): add 1 2
//   picture 7                                       404    59.520  9 16 (65.280 s): add 1 2
//   picture 8                                       404    65.280  10 0 (71.040 s): add 1 2
//   picture 9                                       404    71.040  10 48 (76.800 s): add 1 2
//   picture 10                                      404    76.800  11 32 (82.560 s): add 1 2
//   picture 11                                      404    82.560  12 16 (88.320 s): add 1 2
//   picture 12                                      404    88.320  13 0 (94.080 s): set 5 1
//   return to the boxes (two fades, then frames)    269    94.080  13 32 (97.920 s): add 5 1
//   three credits                                   474    97.923  -
//   wait for byte 6 = 1                              31   104.687  14 28 (105.120 s): set 6 1
//   first greeting wave                             316   105.129  -
//   second greeting wave                            308   109.638  -
//   wait for byte 9 = 1                              82   114.032  16 0 (115.200 s): set 9 1
//   final picture (two fades, then held)            404   115.202  16 48 (120.960 s): add 9 1
//   fade to black                                    64   120.960  -
//   show ends                                             121.873
//
// Frames of a held picture are its time on screen in frames; a wait's frames are those it draws.
// (PlanShow computes the same table and MakeMusic writes it at the top of the cue sheet; that
// copy is the one to trust when the constants change.)
#include "demovt/CueSheet.h"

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
