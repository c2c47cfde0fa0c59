// 009: the starfield at full speed: stars stream out of the centre as streaks over a faint nebula.
#include <cmath>
#include <vector>

#include "ColourQuantiser.h"
#include "Noise.h"
#include "Pictures.h"
#include "Prng.h"

namespace {

// Builds the picture as additive light on a full-colour canvas: the nebula is written first, each
// star then adds a streak, and a glow is added round the middle before the palette is chosen. The
// nebula pass assigns pixels rather than adding, so it has to come first. All stars draw from one
// generator with a fixed seed, so changing the number or order of its calls changes the stars that
// follow.
constexpr int StarCount = 900;
constexpr double Focal = 120.0;
constexpr double StreakDepth = 0.45;  // how far each star travels while the shutter is open

Colour Nebula(double u, double v) {
    double cloud = FractalNoise(u / 90.0 + 3.1, v / 90.0, 6, 61u);
    double wisps = FractalNoise(u / 40.0, v / 40.0 + 8.0, 5, 67u);
    double glow = std::pow(SmoothStep(0.45, 0.85, cloud), 1.5);
    Colour c = Mix(Rgb255(60, 20, 110), Rgb255(20, 120, 160), wisps) * (glow * 0.55);
    return c + Rgb255(4, 4, 16);
}

// Adds a soft line from (x0, y0) to (x1, y1) in pixels, brightness fading along it.
void DrawStreak(std::vector<Colour>& canvas, double x0, double y0, double x1, double y1, const Colour& head,
                double width) {
    int left = int(std::floor(std::min(x0, x1) - 2)), right = int(std::ceil(std::max(x0, x1) + 2));
    int top = int(std::floor(std::min(y0, y1) - 2)), bottom = int(std::ceil(std::max(y0, y1) + 2));
    double ex = x1 - x0, ey = (y1 - y0) * PixelAspect;
    // The small term keeps the division for t defined when both ends coincide.
    double lengthSquared = ex * ex + ey * ey + 1e-9;
    // Near stars can project far outside the picture, so clamping the box also keeps the canvas
    // index in range.
    for (int y = std::max(top, 0); y <= std::min(bottom, PictureHeight - 1); ++y) {
        for (int x = std::max(left, 0); x <= std::min(right, PictureWidth - 1); ++x) {
            double px = x + 0.5 - x0, py = (y + 0.5 - y0) * PixelAspect;
            // Clamping to the two ends gives the streak rounded caps.
            double t = Clamp01((px * ex + py * ey) / lengthSquared);
            double dx = px - ex * t, dy = py - ey * t;
            double coverage = std::exp(-(dx * dx + dy * dy) / (width * width));
            // Brightness rises from 0.15 at the tail through about 0.36 halfway to 1 at the head.
            canvas[size_t(y) * PictureWidth + x] += head * (coverage * (0.15 + 0.85 * t * t));
        }
    }
}

}  // namespace

IndexedPicture MakeStarfield() {
    std::vector<Colour> canvas(PicturePixels);
    for (int y = 0; y < PictureHeight; ++y)
        for (int x = 0; x < PictureWidth; ++x) canvas[size_t(y) * PictureWidth + x] = Nebula(DisplayX(x), DisplayY(y));

    Prng random(0x57A25);
    for (int i = 0; i < StarCount; ++i) {
        double sx = random.Between(-3.0, 3.0), sy = random.Between(-2.2, 2.2);
        double z = random.Between(0.35, 6.0);
        double tint = random.Unit();
        Colour hue = tint < 0.6 ? Rgb255(255, 255, 255) : tint < 0.85 ? Rgb255(170, 200, 255) : Rgb255(255, 220, 170);
        auto project = [&](double depth, double& px, double& py) {
            px = PictureWidth / 2.0 + sx * Focal / depth;
            py = PictureHeight / 2.0 + sy * Focal / depth / PixelAspect;
        };
        double x0, y0, x1, y1;
        // The deeper point is the tail, nearer the centre: with sx = 1 and z = 0.75 it lies 100
        // pixels out and the head 160.
        project(z + StreakDepth, x0, y0);
        project(z, x1, y1);
        // The cap takes hold for stars nearer than about z = 0.81.
        double brightness = std::min(1.6, 1.3 / z);
        DrawStreak(canvas, x0, y0, x1, y1, hue * brightness, 0.45 + 0.5 / z);
    }
    // The centre glows where the streams of stars meet.
    for (int y = 0; y < PictureHeight; ++y)
        for (int x = 0; x < PictureWidth; ++x) {
            double r = std::hypot(DisplayX(x), DisplayY(y));
            canvas[size_t(y) * PictureWidth + x] += Rgb255(120, 160, 255) * (0.35 * std::exp(-r / 22.0));
        }
    TrueColourImage image;
    image.Pixels = canvas;
    return QuantiseImage(image);
}
