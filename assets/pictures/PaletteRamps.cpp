/*
 * Turns a short list of key colours into palette entries. The fill functions give each entry a
 * position t, RampColour blends in floating point between the stops around it, and ToDac rounds
 * only the result. The list must hold at least one stop and be sorted by Position, because the
 * search takes the first stop at or beyond t.
 */
#include "PaletteRamps.h"

#include <cmath>

DacRgb ToDac(const Colour& c) {
    auto level = [](double v) { return uint8_t(std::lround(Clamp01(v) * (DacLevels - 1))); };
    return {level(c.Red), level(c.Green), level(c.Blue)};
}

Colour FromDac(const DacRgb& c) {
    constexpr double top = DacLevels - 1;
    return {c.Red / top, c.Green / top, c.Blue / top};
}

Colour RampColour(std::initializer_list<RampStop> stops, double t) {
    const RampStop* previous = stops.begin();
    if (t <= previous->Position) return previous->Shade;
    for (const RampStop* stop = stops.begin() + 1; stop != stops.end(); ++stop) {
        if (t <= stop->Position) {
            double span = stop->Position - previous->Position;
            double f = span > 0 ? (t - previous->Position) / span : 1.0;
            return Mix(previous->Shade, stop->Shade, f);
        }
        previous = stop;
    }
    return previous->Shade;
}

void FillRamp(IndexedPicture& picture, int first, int count, std::initializer_list<RampStop> stops) {
    for (int i = 0; i < count; ++i) {
        // A single entry takes the first stop, which avoids 0 / 0.
        double t = count > 1 ? double(i) / (count - 1) : 0.0;
        picture.Palette[first + i] = ToDac(RampColour(stops, t));
    }
}

void FillCyclicRamp(IndexedPicture& picture, int first, int count, std::initializer_list<RampStop> stops) {
    // Dividing by count keeps t below 1, so the closing stop is not repeated at the seam: with 256
    // entries the last t is 255 / 256.
    for (int i = 0; i < count; ++i) picture.Palette[first + i] = ToDac(RampColour(stops, double(i) / count));
}
