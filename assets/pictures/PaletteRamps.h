#pragma once
// Palettes built from smooth ramps: a run of entries blending through a list of key colours.
#include <initializer_list>

#include "PictureTypes.h"

struct RampStop {
    double Position;  // 0..1 along the run
    Colour Shade;
};

// Fills entries first .. first + count - 1 with a blend through the stops, each component rounded
// to the nearest of the DAC's 64 levels.
void FillRamp(IndexedPicture& picture, int first, int count, std::initializer_list<RampStop> stops);
// The same for a ramp that wraps round: entry first + count would be the first stop again.
void FillCyclicRamp(IndexedPicture& picture, int first, int count, std::initializer_list<RampStop> stops);
// The colour the ramp has at t (0..1), before rounding.
Colour RampColour(std::initializer_list<RampStop> stops, double t);
DacRgb ToDac(const Colour& c);
Colour FromDac(const DacRgb& c);
