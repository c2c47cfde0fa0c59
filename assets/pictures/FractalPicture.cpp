// 001: a zoom into the spirals of the Mandelbrot set's seahorse valley.
#include <cmath>

#include "ColourQuantiser.h"
#include "PaletteRamps.h"
#include "Pictures.h"

namespace {

constexpr double CentreRe = -0.743643887037151, CentreIm = 0.131825904205330;
constexpr double ViewWidth = 0.00036;  // of the complex plane, across the screen
constexpr int MaxIterations = 3000;

// Smooth escape count (fractional, so the bands blend), or a negative value inside the set.
double EscapeTime(double cr, double ci) {
    double zr = 0, zi = 0;
    for (int n = 0; n < MaxIterations; ++n) {
        double zr2 = zr * zr, zi2 = zi * zi;
        if (zr2 + zi2 > 1 << 16) return n + 1 - std::log2(0.5 * std::log(zr2 + zi2));
        zi = 2 * zr * zi + ci;
        zr = zr2 - zi2 + cr;
    }
    return -1;
}

const std::initializer_list<RampStop> BandColours = {
    {0.00, Rgb255(8, 4, 40)},     {0.18, Rgb255(60, 20, 130)},   {0.36, Rgb255(200, 40, 120)},
    {0.52, Rgb255(255, 150, 40)}, {0.62, Rgb255(255, 245, 200)}, {0.74, Rgb255(60, 190, 200)},
    {0.88, Rgb255(10, 60, 110)},  {1.00, Rgb255(8, 4, 40)},
};

}  // namespace

IndexedPicture MakeMandelbrotZoom() {
    IndexedPicture picture;
    picture.Palette[0] = {0, 0, 0};  // the set itself
    FillCyclicRamp(picture, 1, 255, BandColours);

    double scale = ViewWidth / PictureWidth;
    TrueColourImage image = RenderSupersampled(3, [&](double x, double y) {
        double n = EscapeTime(CentreRe + (x - PictureWidth / 2.0) * scale,
                              CentreIm - (y - PictureHeight / 2.0) * PixelAspect * scale);
        if (n < 0) return Colour{};
        // The bands widen with depth, so the outer ones do not become noise.
        double band = std::sqrt(n) * 0.23;
        return RampColour(BandColours, band - std::floor(band));
    });
    std::vector<DacRgb> palette(picture.Palette.begin(), picture.Palette.end());
    MapOntoPalette(image, palette, 0, 0.5, picture);
    return picture;
}
