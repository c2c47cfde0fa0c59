// 003: the ray tracer's favourite: shiny spheres over an endless chequered floor under a blue sky.
#include <cmath>

#include "ColourQuantiser.h"
#include "Pictures.h"

namespace {

struct Sphere {
    Vec3 Centre;
    double Radius;
    Colour Paint;
    double Mirror;  // share of the reflected light
};

const Sphere Spheres[] = {
    {{0.0, 1.6, 2.2}, 1.6, Rgb255(235, 235, 245), 0.85},    {{-3.1, 1.0, 0.9}, 1.0, Rgb255(220, 30, 40), 0.30},
    {{2.9, 1.1, 0.4}, 1.1, Rgb255(30, 80, 230), 0.35},      {{-1.25, 0.55, -1.7}, 0.55, Rgb255(40, 200, 60), 0.25},
    {{1.35, 0.45, -2.1}, 0.45, Rgb255(250, 190, 30), 0.40}, {{4.8, 0.7, 4.5}, 0.7, Rgb255(200, 60, 220), 0.30},
};

const Vec3 SunDirection = Normalise({-0.55, 0.75, -0.45});  // towards the sun
constexpr double FloorSquare = 1.4;
constexpr double Far = 1e9;

// Distance must be checked before Sphere, since -1 stands for a miss as well as for the floor.
struct Hit {
    double Distance = Far;
    int Sphere = -1;  // -1: the floor (when Distance < Far)
};

// Solves the quadratic for a ray of unit length, whose leading coefficient is 1; other lengths
// would give wrong distances. Five units from the centre of a sphere of radius 1 and heading for
// it, b = -5 and c = 24, so t = 5 - 1 = 4.
double HitSphere(const Sphere& s, const Vec3& origin, const Vec3& dir) {
    Vec3 oc = origin - s.Centre;
    double b = Dot(oc, dir);
    double c = Dot(oc, oc) - s.Radius * s.Radius;
    double discriminant = b * b - c;
    if (discriminant < 0) return Far;
    double root = std::sqrt(discriminant);
    double t = -b - root;
    // The near crossing lies behind the origin when the ray starts inside the sphere, so the far
    // one is tried.
    if (t < 1e-6) t = -b + root;
    return t > 1e-6 ? t : Far;
}

Hit Trace(const Vec3& origin, const Vec3& dir) {
    Hit hit;
    for (int i = 0; i < int(std::size(Spheres)); ++i) {
        double t = HitSphere(Spheres[i], origin, dir);
        if (t < hit.Distance) hit = {t, i};
    }
    // The floor is the plane y = 0 and is met only from above. Excluding nearly level rays also
    // keeps the division below from blowing up.
    if (dir.Y < -1e-9) {
        double t = -origin.Y / dir.Y;
        if (t > 1e-6 && t < hit.Distance) hit = {t, -1};
    }
    return hit;
}

Colour Sky(const Vec3& dir) {
    double up = std::max(0.0, dir.Y);
    Colour sky = Mix(Rgb255(200, 225, 255), Rgb255(20, 60, 170), std::pow(up, 0.6));
    double sun = std::max(0.0, Dot(dir, SunDirection));
    return sky + Rgb255(255, 240, 200) * (std::pow(sun, 200.0) * 1.5 + std::pow(sun, 12.0) * 0.25);
}

bool InShadow(const Vec3& point) {
    // The sun ray points upwards, so the floor cannot block it. Any sphere along it does, at
    // whatever distance.
    Hit hit = Trace(point, SunDirection);
    return hit.Distance < Far && hit.Sphere >= 0;
}

// Adds up ambient, diffuse, mirrored and highlight light at the nearest hit, calling itself for
// the mirrored part. The first call passes depth 0.
Colour Shade(const Vec3& origin, const Vec3& dir, int depth) {
    Hit hit = Trace(origin, dir);
    if (hit.Distance >= Far) return Sky(dir);
    Vec3 point = origin + dir * hit.Distance;
    Vec3 normal{0, 1, 0};
    Colour paint;
    double mirror;
    double shininess;
    if (hit.Sphere >= 0) {
        const Sphere& s = Spheres[hit.Sphere];
        normal = Normalise(point - s.Centre);
        paint = s.Paint;
        mirror = s.Mirror;
        shininess = 80;
    } else {
        // floor rather than truncation keeps the squares beside zero from merging into a double
        // one. A negative odd sum leaves remainder -1, which still counts as dark: cells -1 and 0
        // add up to -1.
        bool light = (int(std::floor(point.X / FloorSquare)) + int(std::floor(point.Z / FloorSquare))) % 2 == 0;
        paint = light ? Rgb255(240, 225, 180) : Rgb255(150, 20, 30);
        mirror = 0.22;
        shininess = 30;
    }
    // Starts the shadow and mirror rays just off the surface; otherwise rounding could make them
    // hit the surface they leave.
    Vec3 lift = point + normal * 1e-5;
    double lit = InShadow(lift) ? 0.0 : 1.0;
    double diffuse = std::max(0.0, Dot(normal, SunDirection)) * lit;
    Vec3 reflected = Reflect(dir, normal);
    double highlight = std::pow(std::max(0.0, Dot(reflected, SunDirection)), shininess) * lit;
    // The mirror share is taken from the paint and given to the reflection, so a sphere with 0.85
    // keeps only 15 per cent of its own shading.
    Colour colour = paint * (0.18 + 0.85 * diffuse) * (1.0 - mirror);
    // Ends the recursion between facing mirrors after five bounces; the last hit simply lacks its
    // mirrored share.
    if (depth < 5) colour += Shade(lift, reflected, depth + 1) * mirror;
    colour += Colour{1, 1, 1} * highlight * 0.9;
    if (hit.Sphere < 0) {
        // The floor melts into the haze of the horizon instead of flickering into moire.
        double haze = 1.0 - std::exp(-hit.Distance * 0.028);
        // About half haze at 25 units, as 1 - exp(-0.7) is 0.50. The target is the sky at the
        // horizon in the same heading, so no hard edge remains.
        colour = Mix(colour, Sky({dir.X, 0.0, dir.Z}), haze);
    }
    return colour;
}

}  // namespace

IndexedPicture MakeSpheresOverChequers() {
    LookAtCamera camera({0.6, 2.6, -8.5}, {0.2, 1.0, 0.8}, 58);
    // Nine samples per pixel soften the edges before the colours are reduced to a palette.
    TrueColourImage image =
        RenderSupersampled(3, [&](double x, double y) { return Shade(camera.Position, camera.RayThrough(x, y), 0); });
    return QuantiseImage(image);
}
