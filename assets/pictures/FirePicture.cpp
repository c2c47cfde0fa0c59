// 007: the fire effect with the group's name burning in it, run for a few hundred frames until
// the flames stand tall: every cell takes the heat of the cells below it, a little cooler and
// blown a little sideways.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Noise.h"
#include "PaletteRamps.h"
#include "Pictures.h"
#include "Prng.h"
#include "QorvexLogo.h"

namespace {

constexpr int FireRows = PictureHeight + 2;  // two hidden rows of fuel under the screen
constexpr int Frames = 420;
// Heat is kept in quarter steps of the palette; each row up loses up to this much at random.
constexpr int CoolingPerRow = 8;

}  // namespace

IndexedPicture MakeFire() {
    IndexedPicture picture;
    // Smoke purple into deep red, so the dim end still has a DAC level for every entry.
    FillRamp(picture, 0, 64, {{0.0, Rgb255(0, 0, 0)}, {0.5, Rgb255(70, 0, 40)}, {1.0, Rgb255(175, 6, 12)}});
    FillRamp(picture, 64, 64, {{0.0, Rgb255(178, 8, 10)}, {1.0, Rgb255(250, 90, 0)}});
    FillRamp(picture, 128, 64, {{0.0, Rgb255(252, 94, 0)}, {1.0, Rgb255(255, 220, 40)}});
    FillRamp(picture, 192, 64, {{0.0, Rgb255(255, 222, 46)}, {1.0, Rgb255(255, 255, 240)}});

    Prng random(0x51A7E);
    std::vector<int> heat(size_t(FireRows) * PictureWidth, 0);
    auto cell = [&](int x, int y) -> int& {
        return heat[size_t(y) * PictureWidth + std::clamp(x, 0, PictureWidth - 1)];
    };
    // The group's name burns in the middle of the screen: its letters are fuel too.
    std::vector<double> letters(size_t(PicturePixels), 1.0);  // distance to the letter edge, negative inside
    constexpr double LetterScale = 3.7;  // display units per glyph unit
    constexpr double LetterTop = 118.0;  // display units from the top of the screen
    for (int y = 0; y < PictureHeight; ++y)
        for (int x = 0; x < PictureWidth; ++x)
            letters[size_t(y) * PictureWidth + x] =
                LogoDistance((DisplayX(x) + LogoWidth() * LetterScale / 2) / LetterScale,
                             ((y + 0.5) * PixelAspect - LetterTop) / LetterScale) *
                LetterScale;
    for (int frame = 0; frame < Frames; ++frame) {
        // The fuel: hot and cold spots along the bottom that come and go.
        for (int x = 0; x < PictureWidth;) {
            int run = 2 + random.Below(9);
            // Some stretches of the fuel burn hotter: there the flames stand tallest.
            double blaze = FractalNoise(x / 70.0, frame / 90.0, 2, 3u);
            int fuel = random.Below(100) < 30 + int(blaze * 60) ? 255 * 4 : random.Below(300);
            for (int end = std::min(PictureWidth, x + run); x < end; ++x)
                for (int y = FireRows - 2; y < FireRows; ++y) cell(x, y) = fuel;
        }
        for (int i = 0; i < PicturePixels; ++i) {
            // Only the rims burn, in patches that flare and die down from frame to frame.
            double d = letters[size_t(i)];
            if (d < 0 && d > -2.5) {
                double flare = ValueNoise((i % PictureWidth) / 9.0, frame / 5.0, 17u);
                heat[size_t(i)] = flare > 0.45 && random.Below(100) < 70 ? 255 * 4 : 0;
            }
        }
        // Top down, so that every cell still reads last frame's heat from the rows below it.
        for (int y = 0; y < FireRows - 2; ++y) {
            // A breeze that turns with height and time bends the tongues.
            int sway = int(std::lround(std::sin(y / 17.0 + frame / 9.0) * 0.6));
            for (int x = 0; x < PictureWidth; ++x) {
                int from = x + sway;
                int sum = cell(from - 1, y + 1) + cell(from, y + 1) + cell(from + 1, y + 1) + cell(from, y + 2);
                // The upper half cools twice as fast, so the flames die out before the top.
                cell(x, y) = std::max(0, sum / 4 - random.Below(CoolingPerRow) * (y < 100 ? 2 : 1));
            }
        }
    }
    for (int y = 0; y < PictureHeight; ++y) {
        for (int x = 0; x < PictureWidth; ++x) {
            double inside = -letters[size_t(y) * PictureWidth + x];
            if (inside > 0)
                // The letters glow: white hot at their rims, embers deep inside.
                picture.At(x, y) = uint8_t(std::lround(std::max(40.0, 255.0 - inside * 42.0)));
            else
                picture.At(x, y) = uint8_t(std::min(255, cell(x, y) / 4));
        }
    }
    return picture;
}
