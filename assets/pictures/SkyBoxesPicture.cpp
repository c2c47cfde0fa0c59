// 012: the last picture before the show returns to its boxes: blue boxes drifting in a light sky
// over a sea of clouds.
#include <cmath>

#include "ColourQuantiser.h"
#include "Noise.h"
#include "Pictures.h"

namespace {

// A box is specified by where it should appear in the picture. Centre is left empty in the table
// and filled in by PlaceBox.
struct FloatingBox {
    double ScreenX, ScreenY;  // the pixel its centre shows at
    double Distance;  // from the camera
    double HalfSize;
    double Yaw, Pitch;  // radians
    Colour Paint;
    Vec3 Centre;  // placed from the three above once the camera is known
};

// Must stay above Boxes: globals in one source file are initialised in order, and PlaceBox reads
// the camera while that table is built.
const LookAtCamera Camera({0, 3.0, -2.0}, {0, 2.0, 10.0}, 70);

FloatingBox PlaceBox(FloatingBox box) {
    // RayThrough returns a unit vector, so Distance is measured along the line of sight and not as
    // depth along Forward.
    box.Centre = Camera.Position + Camera.RayThrough(box.ScreenX, box.ScreenY) * box.Distance;
    return box;
}

// The show's own box colours: pure blues from bright to deep.
const FloatingBox Boxes[] = {
    PlaceBox({62, 58, 9.0, 0.9, 0.5, 0.35, Rgb255(0, 0, 250), {}}),
    PlaceBox({166, 44, 15.0, 1.1, 0.9, 0.25, Rgb255(0, 0, 230), {}}),
    PlaceBox({262, 74, 10.0, 0.85, 0.2, 0.55, Rgb255(0, 0, 210), {}}),
    PlaceBox({118, 132, 6.5, 0.5, 1.2, 0.4, Rgb255(0, 0, 190), {}}),
    PlaceBox({226, 152, 5.5, 0.35, 0.6, 0.8, Rgb255(0, 0, 240), {}}),
    PlaceBox({298, 24, 20.0, 1.0, 0.7, 0.1, Rgb255(0, 0, 170), {}}),
    PlaceBox({24, 128, 12.0, 0.7, 0.3, 0.6, Rgb255(0, 0, 150), {}}),
    PlaceBox({196, 104, 24.0, 0.8, 1.0, 0.3, Rgb255(0, 0, 200), {}}),
    PlaceBox({104, 92, 30.0, 0.9, 0.4, 0.9, Rgb255(0, 0, 220), {}}),
};

// Unit length, so a dot product with another unit vector is the cosine of the angle between them.
const Vec3 SunDirection = Normalise({0.6, 0.7, -0.35});
constexpr double CloudTop = 0.0;
constexpr double Far = 1e9;

// World to box frame: yaw about the y axis first, then pitch about the x axis.
Vec3 Rotate(const Vec3& p, double yaw, double pitch) {
    double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    Vec3 q{p.X * cy - p.Z * sy, p.Y, p.X * sy + p.Z * cy};
    return {q.X, q.Y * cp - q.Z * sp, q.Y * sp + q.Z * cp};
}

// The exact inverse of Rotate: the opposite turns in the opposite order, pitch before yaw. A
// change to one needs the matching change in the other.
Vec3 Unrotate(const Vec3& p, double yaw, double pitch) {
    double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    Vec3 q{p.X, p.Y * cp + p.Z * sp, -p.Y * sp + p.Z * cp};
    return {q.X * cy + q.Z * sy, q.Y, -q.X * sy + q.Z * cy};
}

// Box stays null when nothing was hit, and Normal has a meaning only when it is set.
struct BoxHit {
    double Distance = Far;
    Vec3 Normal;
    const FloatingBox* Box = nullptr;
};

// Slab test in the box's own frame.
BoxHit HitBoxes(const Vec3& origin, const Vec3& dir) {
    BoxHit best;
    for (const FloatingBox& b : Boxes) {
        // Rotation preserves length, so the distances found in the box frame are valid in the
        // world without conversion.
        Vec3 o = Rotate(origin - b.Centre, b.Yaw, b.Pitch), d = Rotate(dir, b.Yaw, b.Pitch);
        double oc[3] = {o.X, o.Y, o.Z}, dc[3] = {d.X, d.Y, d.Z};
        double nearT = -Far, farT = Far;
        int axis = 0;
        bool missed = false;
        for (int k = 0; k < 3 && !missed; ++k) {
            // A ray parallel to this pair of faces would divide by almost zero. It misses if it
            // starts outside the slab; otherwise the slab sets no limit.
            if (std::fabs(dc[k]) < 1e-12) {
                missed = std::fabs(oc[k]) > b.HalfSize;
                continue;
            }
            double t0 = (-b.HalfSize - oc[k]) / dc[k], t1 = (b.HalfSize - oc[k]) / dc[k];
            if (t0 > t1) std::swap(t0, t1);
            // The ray is inside the box once it has entered all three slabs, so the latest entry
            // gives both the distance and the face. From z = -5 along +z towards a half size of 1,
            // the entry is at 4 and the exit at 6.
            if (t0 > nearT) {
                nearT = t0;
                axis = k;
            }
            farT = std::min(farT, t1);
            missed = nearT > farT;
        }
        // The nearT test also rejects boxes that contain the ray's origin.
        if (missed || farT < 1e-6 || nearT < 1e-6 || nearT >= best.Distance) continue;
        double n[3] = {0, 0, 0};
        // The normal faces against the ray: travelling along +z hits the face whose normal is -z.
        n[axis] = dc[axis] > 0 ? -1 : 1;
        best = {nearT, Unrotate({n[0], n[1], n[2]}, b.Yaw, b.Pitch), &b};
    }
    return best;
}

Colour SkyColour(const Vec3& dir) {
    // The gradient is complete at dir.Y = 1/3, and directions below the horizon keep the pale
    // horizon colour.
    double up = Clamp01(dir.Y * 3.0);
    Colour sky = Mix(Rgb255(225, 235, 255), Rgb255(110, 140, 245), std::pow(up, 0.7));
    double sun = std::max(0.0, Dot(dir, SunDirection));
    // The high power makes the small sun disc and the low one its wide glow. The sum may exceed 1.
    return sky + Rgb255(255, 250, 220) * (std::pow(sun, 400.0) * 1.2 + std::pow(sun, 16.0) * 0.25);
}

// The larger divisor stretches the puffs along z.
double CloudDensity(double x, double z) { return FractalNoise(x / 4.0, z / 6.0, 6, 211u, 0.55); }

Colour Clouds(const Vec3& point, const Vec3& dir, double distance) {
    double density = CloudDensity(point.X, point.Z);
    // Below 0.46 only the gap colour shows and above 0.56 only cloud; halfway, at 0.51, the two
    // mix equally.
    double cover = SmoothStep(0.46, 0.56, density);
    // Lit from the sun's side: brighter where the density rises towards the sun, greyer in the
    // hollows between the puffs.
    double towardsSun = CloudDensity(point.X + SunDirection.X * 0.3, point.Z + SunDirection.Z * 0.3);
    double light = Clamp01(0.7 + (density - towardsSun) * 5.0 + (density - 0.5) * 1.5);
    Colour gaps = Rgb255(95, 125, 215);
    Colour tops = Mix(Rgb255(150, 165, 215), Rgb255(255, 255, 255), light);
    Colour c = Mix(gaps, tops, cover);
    // Shadows of the boxes fall on the clouds.
    if (HitBoxes(point + Vec3{0, 1e-4, 0}, SunDirection).Box) c = c * Rgb255(180, 190, 235);
    // Haze grows with distance but never passes 1: at 40 units it is 1 - exp(-0.72), about one
    // half.
    double haze = 1.0 - std::exp(-distance * 0.018);
    // Fading to the sky colour at height zero lets the far clouds merge into the horizon.
    return Mix(c, SkyColour({dir.X, 0.0, dir.Z}), haze);
}

Colour Shade(const Vec3& origin, const Vec3& dir) {
    // The cloud layer is a flat plane that only descending rays meet. From the camera's height of
    // 3, a dir.Y of -0.5 reaches it at distance 6.
    double cloudT = dir.Y < 0 ? (CloudTop - origin.Y) / dir.Y : Far;
    BoxHit hit = HitBoxes(origin, dir);
    // A box counts only where it is in front of the clouds; beyond that distance the layer hides
    // it.
    if (hit.Box && hit.Distance < cloudT) {
        double diffuse = std::max(0.0, Dot(hit.Normal, SunDirection));
        // Ambient light runs from 0.17 on a face pointing straight down to 0.67 on one pointing
        // straight up.
        double skyLight = 0.42 + 0.25 * hit.Normal.Y;
        Vec3 reflected = Reflect(dir, hit.Normal);
        double highlight = std::pow(std::max(0.0, Dot(reflected, SunDirection)), 30.0);
        Colour c = hit.Box->Paint * (skyLight + 0.8 * diffuse) + Rgb255(140, 160, 255) * (highlight * 0.6);
        double haze = 1.0 - std::exp(-hit.Distance * 0.012);
        return Mix(c, SkyColour(dir), haze);
    }
    if (cloudT < Far) return Clouds(origin + dir * cloudT, dir, cloudT);
    return SkyColour(dir);
}

}  // namespace

IndexedPicture MakeBoxesInTheSky() {
    // Nine rays per pixel are averaged in full colour first; the palette is chosen from the
    // finished image.
    TrueColourImage image =
        RenderSupersampled(3, [](double x, double y) { return Shade(Camera.Position, Camera.RayThrough(x, y)); });
    return QuantiseImage(image);
}
