#pragma once
// Turns a true colour render into an indexed picture: a palette chosen for the image by cutting
// the colour cube where the error is largest (median cut with variance-minimising cuts), refined
// by a few k-means rounds, then Floyd-Steinberg error diffusion onto it, which hides the steps
// between the DAC's 64 levels in smooth gradients.
#include <vector>

#include "PictureTypes.h"

// Up to `count` DAC colours that represent the image well.
std::vector<DacRgb> ChoosePalette(const TrueColourImage& image, int count);

// Writes palette entries first .. first + palette.size() - 1 and maps every pixel onto them.
// ditherStrength 0 picks the nearest colour, 1 diffuses the whole error.
void MapOntoPalette(const TrueColourImage& image, const std::vector<DacRgb>& palette, int first, double ditherStrength,
                    IndexedPicture& picture);

// Both steps with the whole palette.
IndexedPicture QuantiseImage(const TrueColourImage& image, double ditherStrength = 0.8);
