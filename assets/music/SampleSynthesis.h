#pragma once
// The tune's instruments, synthesised from nothing: drums from noise and swept sines, the tonal
// instruments additively from harmonics, so that every loop holds a whole number of cycles of
// every partial and joins without a click. The same bytes come out on every run.
//
// Tuning: a tonal sample holds cycles of 32 samples (64 for the bass, which sounds an octave
// lower), so C-2 sounds a C wherever the player puts the Amiga clock. Drums are made for C-3.
#include "assets/music/ProTrackerModule.h"

namespace SampleSynthesis {

// Rate at which the players step through a sample played at C-3 (period 214, PAL clock).
constexpr double DrumSampleRate = 3546895.0 / 214.0;

ProTrackerSample BassDrum();
ProTrackerSample Snare();
ProTrackerSample ClosedHiHat();
ProTrackerSample OpenHiHat();
ProTrackerSample Bass();
ProTrackerSample Lead();
// A sustained chord: root, third, fifth and octave, each voice doubled a shade sharp so that it
// beats slowly like a chorus. Played at the chord's root.
ProTrackerSample MajorChordPad();
ProTrackerSample MinorChordPad();

}  // namespace SampleSynthesis
