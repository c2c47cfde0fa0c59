#pragma once
// The counts the timeline's scenes run by, stated once: the timeline (show/Timeline.cpp) loops by
// them, the music's planner (assets/music/ShowSchedule.cpp) times the tune's markers by the frames
// they make, and the tests follow the show's frames with them. A frame is a box frame, one retrace.
namespace TimelineCounts {

// The opening: the bands shrink a row a frame from their first height until they reach the last.
constexpr int OpeningBandHeight = 100;
constexpr int OpeningBandsEndAt = 15;
constexpr int OpeningFrames = OpeningBandHeight - OpeningBandsEndAt;
// A title: its fade step goes down from the first to the turn, one a frame, and back up.
constexpr int TitleFirstStep = 99;
constexpr int TitleTurnStep = 20;
constexpr int TitleFrames = 2 * (TitleFirstStep - TitleTurnStep);
// The boxes alone: frames counted from 1 until the count reaches the end.
constexpr int BoxesAloneEnd = 200;
constexpr int BoxesAloneFrames = BoxesAloneEnd - 1;
// The pulses, each of this many swollen frames.
constexpr int Pulses = 4;
constexpr int PulseFrames = 15;
// The slideshow: each picture but the last is held until byte 1 rises by 2, the last until byte 5 is 1.
constexpr int Pictures = 12;
constexpr int PicturesOnByte1 = Pictures - 1;
// The titles after the return to the boxes (RunTimeline's TitleFade calls there).
constexpr int Credits = 3;

// The greetings: each scrolls in from column 320, two columns a frame, until it stands this many
// columns left of the screen beyond its 8-column characters.
constexpr const char* Greetings[2] = {"greetings are for all spanish scene", "and specially for the party orgos"};
constexpr int GreetingStartX = 320;
constexpr int GreetingStep = 2;
constexpr int GreetingTail = 30;
constexpr int GreetingSpan(const char* text) {
    int length = 0;
    while (text[length] != 0) ++length;
    return 8 * length + GreetingTail;
}
constexpr int GreetingFrames(const char* text) { return (GreetingStartX + GreetingSpan(text)) / GreetingStep + 1; }

}  // namespace TimelineCounts
