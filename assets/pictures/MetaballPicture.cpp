// 008: metaballs: glossy blobs that flow into each other where their fields overlap, each
// blending its colour into its neighbours', glowing over a dark grid.
#include <cmath>

#include "ColourQuantiser.h"
#include "Pictures.h"

namespace {

struct Ball {
    double X, Y;  // display units from the screen centre
    double Radius;
    Colour Paint;
};

// Radius of influence; a ball alone shows as a disc of about 0.7 times it.
const Ball Balls[] = {
    {-96, -38, 70, Rgb255(255, 60, 120)}, {-38, 8, 58, Rgb255(255, 150, 30)},   {30, -50, 66, Rgb255(60, 200, 255)},
    {92, 8, 60, Rgb255(120, 90, 255)},    {10, 62, 52, Rgb255(60, 230, 140)},   {-112, 64, 44, Rgb255(255, 220, 60)},
    {126, -78, 40, Rgb255(255, 90, 60)},  {120, 80, 34, Rgb255(230, 230, 255)},
};
constexpr double Surface = 0.3;  // the field strength at the surface

const Vec3 Light = Normalise({-0.5, -0.65, 0.6});  // x right, y down, z towards the viewer

struct Field {
    double Strength = 0, Dx = 0, Dy = 0;
    Colour Blend;
};

Field Sample(double u, double v) {
    Field f;
    double weights = 0;
    for (const Ball& b : Balls) {
        // A kernel that ends at the radius, so balls only merge when they come close.
        double dx = u - b.X, dy = v - b.Y;
        double r2 = b.Radius * b.Radius;
        double q = (dx * dx + dy * dy) / r2;
        if (q >= 1.0) continue;
        double s = (1 - q) * (1 - q);
        f.Strength += s;
        f.Dx += -4 * (1 - q) * dx / r2;
        f.Dy += -4 * (1 - q) * dy / r2;
        f.Blend += b.Paint * (s * s);
        weights += s * s;
    }
    if (weights > 0) f.Blend = f.Blend * (1.0 / weights);
    return f;
}

Colour Backdrop(double u, double v, const Field& f) {
    Colour base = Mix(Rgb255(10, 5, 30), Rgb255(30, 10, 50), Clamp01((v + 120) / 240));
    double gx = std::fabs(u / 24.0 - std::round(u / 24.0)), gy = std::fabs(v / 24.0 - std::round(v / 24.0));
    double line = std::max(SmoothStep(0.06, 0.0, gx), SmoothStep(0.06, 0.0, gy));
    base += Rgb255(60, 40, 120) * (line * 0.6);
    // Halo: the field's strength outside the surface.
    return base + f.Blend * (std::pow(Clamp01(f.Strength / Surface), 3.0) * 0.5);
}

}  // namespace

IndexedPicture MakeMetaballs() {
    TrueColourImage image = RenderSupersampled(3, [](double x, double y) {
        double u = DisplayX(x, 0), v = DisplayY(y, 0);
        Field f = Sample(u, v);
        if (f.Strength < Surface) return Backdrop(u, v, f);
        // The height sqrt(strength - surface) is as steep as a sphere's at the rim.
        double steep = 28.0 / std::sqrt(f.Strength - Surface + 1e-4);
        Vec3 normal = Normalise({-f.Dx * steep, -f.Dy * steep, 1.0});
        double diffuse = std::max(0.0, Dot(normal, Light));
        Vec3 reflected = Reflect({0, 0, -1}, normal);
        double highlight = std::pow(std::max(0.0, Dot(reflected, Light)), 40.0);
        double rim = std::pow(1.0 - normal.Z, 2.0);
        Colour c = f.Blend * (0.18 + 0.85 * diffuse) + Colour{1, 1, 1} * (highlight * 0.9) + f.Blend * (rim * 0.3);
        return c;
    });
    return QuantiseImage(image);
}
