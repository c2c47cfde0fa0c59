// 010: a golden torus over copper bars: the raster bars of the old machines behind a ring
// that mirrors them.
#include <cmath>

#include "ColourQuantiser.h"
#include "Pictures.h"

namespace {

struct CopperBar {
    double Centre;  // display units from the top
    Colour Hue;
};

constexpr int BarCount = 9;
constexpr double BarHalfHeight = 13.0;
constexpr double RingRadius = 1.0, TubeRadius = 0.38;
const Vec3 Light = Normalise({-0.6, 0.8, -0.5});

CopperBar Bar(int i) {
    static const Colour hues[] = {Rgb255(255, 40, 40),  Rgb255(255, 140, 20), Rgb255(255, 230, 40),
                                  Rgb255(60, 230, 60),  Rgb255(30, 200, 230), Rgb255(40, 90, 255),
                                  Rgb255(170, 60, 255), Rgb255(255, 60, 200), Rgb255(230, 230, 230)};
    // The bars bunch along a sine, as if caught mid-swing.
    return {120.0 + 100.0 * std::sin(i * 0.62 + 0.4), hues[i % 9]};
}

// The backdrop at display row v (0 at the top); later bars cover earlier ones.
Colour CopperBars(double v) {
    Colour c = Mix(Rgb255(0, 0, 20), Rgb255(10, 0, 30), Clamp01(v / 240));
    for (int i = 0; i < BarCount; ++i) {
        CopperBar bar = Bar(i);
        double d = std::fabs(v - bar.Centre) / BarHalfHeight;
        if (d < 1.0) {
            double ridge = std::cos(d * Pi / 2);
            c = bar.Hue * ridge + Colour{1, 1, 1} * std::pow(ridge, 12.0) * 0.6;
        }
    }
    return c;
}

struct Pose {
    double CosA, SinA, CosB, SinB;
};
const Pose Tilt{std::cos(1.05), std::sin(1.05), std::cos(0.5), std::sin(0.5)};

// Into the ring's own frame: turn about y, then tip about x.
Vec3 ToRing(const Vec3& p) {
    Vec3 q{p.X * Tilt.CosB - p.Z * Tilt.SinB, p.Y, p.X * Tilt.SinB + p.Z * Tilt.CosB};
    return {q.X, q.Y * Tilt.CosA - q.Z * Tilt.SinA, q.Y * Tilt.SinA + q.Z * Tilt.CosA};
}

double RingDistance(const Vec3& p) {
    Vec3 q = ToRing(p);
    double around = std::hypot(q.X, q.Z) - RingRadius;
    return std::hypot(around, q.Y) - TubeRadius;
}

Vec3 RingNormal(const Vec3& p) {
    const double e = 1e-5;
    return Normalise({RingDistance(p + Vec3{e, 0, 0}) - RingDistance(p - Vec3{e, 0, 0}),
                      RingDistance(p + Vec3{0, e, 0}) - RingDistance(p - Vec3{0, e, 0}),
                      RingDistance(p + Vec3{0, 0, e}) - RingDistance(p - Vec3{0, 0, e})});
}

}  // namespace

IndexedPicture MakeTorusOverCopperBars() {
    LookAtCamera camera({0, 0, -4.2}, {0, 0, 0}, 52);
    TrueColourImage image = RenderSupersampled(3, [&](double x, double y) {
        Vec3 dir = camera.RayThrough(x, y);
        double t = 2.0;
        for (int step = 0; step < 200 && t < 8.0; ++step) {
            double d = RingDistance(camera.Position + dir * t);
            if (d < 1e-5) {
                Vec3 p = camera.Position + dir * t;
                Vec3 n = RingNormal(p);
                Vec3 r = Reflect(dir, n);
                // The mirror shows the bars, stretched over the curve of the tube.
                Colour mirrored = CopperBars(120.0 - r.Y * 110.0);
                double diffuse = std::max(0.0, Dot(n, Light));
                double highlight = std::pow(std::max(0.0, Dot(r, Light)), 60.0);
                Colour gold = Rgb255(255, 190, 80);
                return gold * (0.12 + 0.45 * diffuse) + mirrored * gold * 0.7 + Colour{1, 1, 1} * highlight;
            }
            t += d;
        }
        return CopperBars(DisplayY(y, 0) + PictureHeight * PixelAspect / 2);
    });
    return QuantiseImage(image);
}
