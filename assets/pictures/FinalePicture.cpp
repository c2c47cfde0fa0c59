// 011: the finale: the Qorvex logo in chrome letters over a sun setting into the sea.
#include <cmath>

#include "ColourQuantiser.h"
#include "Noise.h"
#include "Pictures.h"
#include "QorvexLogo.h"

namespace {

// Everything in display units, (0, 0) the top left corner of the screen, 320 x 240.
constexpr double Horizon = 158.0;
constexpr double SunX = 160.0, SunY = 150.0, SunRadius = 66.0;
constexpr double LogoScale = 4.5;  // display units per glyph unit
constexpr double LogoTop = 30.0;
constexpr double Bevel = 0.85;  // glyph units
constexpr double Outline = 0.45;

Colour SkyColour(double y) {
    double t = y / Horizon;
    if (t < 0.45) return Mix(Rgb255(10, 4, 40), Rgb255(70, 16, 100), t / 0.45);
    if (t < 0.8) return Mix(Rgb255(70, 16, 100), Rgb255(215, 60, 100), (t - 0.45) / 0.35);
    return Mix(Rgb255(215, 60, 100), Rgb255(255, 160, 80), (t - 0.8) / 0.2);
}

// The sun, cut by the bands that widen towards the horizon; 0 where the sun is not.
double SunCover(double x, double y) {
    double r = std::hypot(x - SunX, y - SunY);
    double edge = Clamp01(SunRadius - r + 0.5);
    if (y > SunY - 30.0) {
        double depth = (y - (SunY - 30.0)) / 30.0;  // 0 at the first band, 1 at the centre line
        double phase = std::fmod((y - (SunY - 30.0)) / 7.0, 1.0);
        if (phase < 0.15 + 0.45 * depth) return 0.0;
    }
    return edge;
}

Colour SunColour(double y) {
    return Mix(Rgb255(255, 245, 150), Rgb255(255, 70, 120), Clamp01((y - (SunY - SunRadius)) / (SunRadius * 1.1)));
}

double Mountains(double x) {
    // Ridges that fall away towards the middle, where the sun goes down.
    double ridge = FractalNoise(x / 45.0, 2.5, 5, 89u);
    double open = SmoothStep(40.0, 130.0, std::fabs(x - 160.0));
    return Horizon - (4.0 + ridge * 20.0) * (0.35 + 0.65 * open);
}

Colour Stars(double x, double y) {
    int cx = int(std::floor(x / 3.0)), cy = int(std::floor(y / 3.0));
    double h = LatticeHash(cx, cy, 131u);
    if (h < 0.975) return {};
    double sx = cx * 3.0 + 1.5 + (LatticeHash(cx, cy, 137u) - 0.5) * 1.8;
    double sy = cy * 3.0 + 1.5 + (LatticeHash(cx, cy, 139u) - 0.5) * 1.8;
    double d = std::hypot(x - sx, y - sy);
    double fade = 1.0 - SmoothStep(20.0, 110.0, y);
    return Colour{1, 1, 1} * (std::exp(-d * d * 2.0) * fade * (h - 0.975) * 40.0);
}

Colour Sky(double x, double y) {
    Colour c = SkyColour(y) + Stars(x, y);
    double glow = std::exp(-std::hypot(x - SunX, y - SunY) / 70.0);
    c += Rgb255(255, 120, 90) * (glow * 0.5);
    double sun = SunCover(x, y);
    c = Mix(c, SunColour(y), sun);
    if (y > Mountains(x)) c = Mix(Rgb255(40, 10, 60), Rgb255(70, 20, 80), Clamp01((y - Horizon + 25) / 25));
    return c;
}

Colour Sea(double x, double y) {
    double depth = (y - Horizon) / (240.0 - Horizon);  // 0 at the horizon, 1 at the bottom
    Colour water = Mix(Rgb255(120, 40, 100), Rgb255(25, 8, 50), std::pow(depth, 0.6));
    // The sun's path on the water: short strokes that thin out to the sides.
    double stroke = ValueNoise(x / (10.0 + depth * 20.0), y / (1.2 + depth * 2.5), 151u);
    double path = std::exp(-std::pow((x - SunX) / (28.0 + depth * 60.0), 2.0));
    double glitter = SmoothStep(0.55, 0.8, stroke) * path;
    return water + Rgb255(255, 170, 110) * (glitter * (1.1 - depth * 0.5));
}

// The chrome of the letters: a sky above a sharp horizon over warm ground, seen in each face.
Colour Chrome(double t) {
    if (t < 0.5) return Mix(Rgb255(20, 40, 120), Rgb255(230, 240, 255), std::pow(Clamp01(t / 0.5), 1.4));
    if (t < 0.56) return Mix(Rgb255(90, 40, 30), Rgb255(140, 60, 40), (t - 0.5) / 0.06);
    return Mix(Rgb255(140, 60, 40), Rgb255(255, 225, 160), Clamp01((t - 0.56) / 0.44));
}

struct LogoSample {
    bool Covered = false;
    Colour Shade;
    double Shadow = 0;  // how much the logo darkens the background here
};

double LogoLeft() { return PictureWidth / 2.0 - LogoWidth() * LogoScale / 2; }

LogoSample Logo(double x, double y) {
    LogoSample sample;
    double gx = (x - LogoLeft()) / LogoScale, gy = (y - LogoTop) / LogoScale;
    if (gx < -3 || gx > LogoWidth() + 3 || gy < -3 || gy > LogoHeight + 4) return sample;
    double shadowDistance = LogoDistance(gx - 0.7, gy - 0.9);
    sample.Shadow = 0.6 * (1.0 - SmoothStep(-0.4, 0.8, shadowDistance));
    double d = LogoDistance(gx, gy);
    if (d > Outline) return sample;
    sample.Covered = true;
    if (d > 0) {
        sample.Shade = Rgb255(15, 0, 30);
        return sample;
    }
    double e = 0.02;
    double nx = (LogoDistance(gx + e, gy) - LogoDistance(gx - e, gy)) / (2 * e);
    double ny = (LogoDistance(gx, gy + e) - LogoDistance(gx, gy - e)) / (2 * e);
    double inset = -d;
    double t = gy / LogoHeight;
    if (inset < Bevel) {
        // The bevel faces outwards: lit from the upper left, it catches other parts of the sky.
        double facing = -(nx * -0.7 + ny * -0.7);
        Colour edge = Chrome(Clamp01(t - ny * 0.35));
        double light = 0.65 + 0.55 * facing;
        sample.Shade = edge * light + Colour{1, 1, 1} * std::pow(Clamp01(facing), 8.0) * 0.5;
        return sample;
    }
    sample.Shade = Chrome(t);
    return sample;
}

// A four-pointed glint where light catches a corner.
Colour Sparkle(double x, double y, double cx, double cy, double size) {
    double dx = std::fabs(x - cx), dy = std::fabs(y - cy);
    double rays = std::exp(-dx / size) * std::exp(-dy * 6.0 / size) + std::exp(-dy / size) * std::exp(-dx * 6.0 / size);
    double core = std::exp(-(dx * dx + dy * dy) / (size * size * 0.05));
    return Colour{1, 1, 0.9} * (rays * 0.9 + core);
}

}  // namespace

IndexedPicture MakeFinale() {
    TrueColourImage image = RenderSupersampled(3, [](double px, double py) {
        double x = px, y = py * PixelAspect;
        Colour c = y < Horizon ? Sky(x, y) : Sea(x, y);
        LogoSample logo = Logo(x, y);
        c = c * (1.0 - logo.Shadow);
        if (logo.Covered) c = logo.Shade;
        // Glints on the corners of the Q, the V and the X.
        c += Sparkle(x, y, LogoLeft() + 2.6 * LogoScale, LogoTop + 0.3 * LogoScale, 9.0);
        c += Sparkle(x, y, LogoLeft() + 45.5 * LogoScale, LogoTop + 0.2 * LogoScale, 7.0);
        c += Sparkle(x, y, LogoLeft() + 64.0 * LogoScale, LogoTop + 12.8 * LogoScale, 6.0);
        return c;
    });
    return QuantiseImage(image);
}
