// 004: a voxel landscape at dusk, drawn column by column front to back as the flight games of
// the day did: lakes, hills and snowy peaks under an orange sky with the sun going down.
#include <cmath>

#include "ColourQuantiser.h"
#include "Noise.h"
#include "Pictures.h"

namespace {

constexpr double WaterLevel = 18.0;
constexpr double CameraClearance = 45.0;  // above the highest ground in the first few hundred units
constexpr double Focal = 190.0;  // display units at distance 1
constexpr double HorizonY = -38.0;  // display units from the screen centre; negative is up
constexpr double FarDistance = 2400.0;
constexpr double OriginX = 0.0, OriginZ = 600.0;  // where the camera flies over the map
const Vec3 SunDirection = Normalise({0.75, 0.12, 1.0});  // low, ahead and a little right

double GroundHeight(double x, double z) {
    double base = FractalNoise(x / 420.0, z / 420.0, 6, 11u);
    double ridges = 1.0 - std::fabs(2.0 * FractalNoise(x / 260.0 + 7.3, z / 260.0, 5, 23u) - 1.0);
    double h = std::pow(base, 1.7) * 150.0 + ridges * ridges * 70.0 * SmoothStep(0.35, 0.7, base) - 25.0;
    return h;
}

Vec3 GroundNormal(double x, double z) {
    double e = 1.5;
    double dx = GroundHeight(x + e, z) - GroundHeight(x - e, z);
    double dz = GroundHeight(x, z + e) - GroundHeight(x, z - e);
    return Normalise({-dx, 2 * e, -dz});
}

// dir.Y is up; the sun sits low ahead and paints the sky round it.
Colour Sky(const Vec3& dir) {
    double up = dir.Y;
    Colour sky = up < 0.06 ? Mix(Rgb255(255, 160, 80), Rgb255(245, 110, 90), SmoothStep(-0.02, 0.06, up))
                           : Mix(Rgb255(245, 110, 90), Rgb255(110, 50, 120), SmoothStep(0.06, 0.28, up));
    sky = Mix(sky, Rgb255(20, 18, 60), SmoothStep(0.25, 0.6, up));
    double sun = std::max(0.0, Dot(dir, SunDirection));
    sky += Rgb255(255, 200, 120) * (std::pow(sun, 8.0) * 0.35 + std::pow(sun, 60.0) * 0.4);
    if (sun > 0.9994) sky = Rgb255(255, 245, 210);
    return sky;
}

Colour Terrain(double x, double z, double h) {
    Vec3 n = GroundNormal(x, z);
    double slope = 1.0 - n.Y;
    double grain = FractalNoise(x / 9.0, z / 9.0, 3, 41u);
    Colour ground;
    if (h < WaterLevel + 3)
        ground = Rgb255(200, 180, 120);
    else
        ground = Mix(Rgb255(95, 125, 50), Rgb255(45, 85, 40), grain);
    ground = Mix(ground, Mix(Rgb255(110, 95, 80), Rgb255(80, 70, 65), grain), SmoothStep(0.25, 0.45, slope));
    double snowLine = 105.0 + grain * 20.0;
    if (h > snowLine && slope < 0.5) ground = Rgb255(240, 235, 245);
    // Wrapped light: the low sun still grazes the slopes that face away from it.
    double sunLight = std::max(0.0, (Dot(n, SunDirection) + 0.35) / 1.35);
    Colour light = Rgb255(255, 170, 100) * (sunLight * 1.25) + Rgb255(110, 90, 170) * (0.35 + 0.4 * n.Y);
    return ground * light;
}

}  // namespace

IndexedPicture MakeVoxelDusk() {
    // Twice the resolution each way, averaged down at the end.
    constexpr int Wide = PictureWidth * 2, High = PictureHeight * 2;
    std::vector<Colour> canvas(size_t(Wide) * High);
    double highest = WaterLevel;
    for (double z = 0; z < 400; z += 4)
        for (double x = -z * 0.9; x <= z * 0.9; x += 4)
            highest = std::max(highest, GroundHeight(OriginX + x, OriginZ + z));
    const double CameraHeight = highest + CameraClearance;
    for (int column = 0; column < Wide; ++column) {
        double u = DisplayX(column / 2.0, 0.25);
        int lowestFree = High;  // rows above this are not drawn yet
        Vec3 ray{u / Focal, 0, 1};
        for (double z = 2.0; z < FarDistance && lowestFree > 0; z += 0.35 + z * 0.004) {
            double wx = OriginX + ray.X * z, wz = OriginZ + z;
            double h = std::max(GroundHeight(wx, wz), WaterLevel);
            double screenY = HorizonY + (CameraHeight - h) * Focal / z;
            int row = int(std::floor((screenY / PixelAspect + PictureHeight / 2.0) * 2.0));
            if (row >= lowestFree) continue;
            Colour colour;
            if (h <= WaterLevel) {
                // Water mirrors the sky, a little darker, and ripples in the distance.
                double ripple = (ValueNoise(wx / 6.0, wz / 25.0, 77u) - 0.5) * 0.05;
                Vec3 view = Normalise({ray.X, (h - CameraHeight) / z, 1});
                colour = Sky(Normalise({view.X + ripple, -view.Y, view.Z})) * 0.75;
            } else {
                colour = Terrain(wx, wz, h);
            }
            double haze = SmoothStep(0.0, 1.0, z / FarDistance * 1.3);
            colour = Mix(colour, Sky(Normalise({ray.X, 0.01, 1})), std::pow(haze, 0.8));
            for (int r = std::max(row, 0); r < lowestFree; ++r) canvas[size_t(r) * Wide + column] = colour;
            lowestFree = std::max(row, 0);
        }
        for (int r = 0; r < lowestFree; ++r) {
            double v = ((r + 0.5) / 2.0 - PictureHeight / 2.0) * PixelAspect;
            canvas[size_t(r) * Wide + column] = Sky(Normalise({u / Focal, (HorizonY - v) / Focal, 1}));
        }
    }
    TrueColourImage image;
    for (int y = 0; y < PictureHeight; ++y)
        for (int x = 0; x < PictureWidth; ++x) {
            Colour sum;
            for (int k = 0; k < 4; ++k) sum += canvas[size_t(y * 2 + k / 2) * Wide + x * 2 + k % 2];
            image.At(x, y) = sum * 0.25;
        }
    return QuantiseImage(image);
}
