#pragma once
// The demo group's name, QORVEX, as our own geometric letters: each letter is a few polygons
// (filled shapes, holes and a clipping outline), and the word is known through its signed
// distance, which gives the renderers the outline, the bevel and the shadow alike.

// The word spans x 0..LogoWidth() and y 0..LogoHeight in glyph units, y pointing down; the tail
// of the Q reaches a little below LogoHeight.
constexpr double LogoHeight = 13.0;
double LogoWidth();

// Distance in glyph units from (x, y) to the nearest letter edge, negative inside a letter.
double LogoDistance(double x, double y);
