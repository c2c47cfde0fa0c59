// 005: the endless tunnel: metal plates, rivets, lamp rings and hazard stripes mapped onto a
// cylinder that twists away into the dark. Four families of 64 shades each, black to bright.
#include <cmath>

#include "ColourQuantiser.h"
#include "Noise.h"
#include "PaletteRamps.h"
#include "Pictures.h"

namespace {

enum Family { Plate, Seam, Lamp, Hazard, FamilyCount };
constexpr int ShadesPerFamily = PaletteEntries / FamilyCount;  // 64

constexpr double VanishX = 34.0, VanishY = -18.0;  // display units from the screen centre
constexpr double Focal = 150.0;
constexpr double PanelsAround = 30.0;
constexpr double RowsPerUnit = 3.0;
constexpr double Twist = 0.45;  // panels of turn per unit of depth

struct Texel {
    Family Kind;
    double Brightness;  // 0..1 before the fall-off into the dark
};

Texel TunnelTexture(double around, double along) {
    double cellX = std::floor(around), cellY = std::floor(along);
    double fx = around - cellX, fy = along - cellY;
    int column = int(cellX), row = int(cellY);
    if (row % 4 == 0) {
        // A rib round the tunnel, rounded like a pipe, with a lamp in every fifth panel.
        if (column % 5 == 2 && fx > 0.15 && fx < 0.85 && fy > 0.2 && fy < 0.8)
            return {Lamp, 1.0 - 0.5 * std::pow(std::fabs(fy - 0.5) * 2, 2.0)};
        return {Seam, 0.35 + 0.65 * std::sin(Pi * fy)};
    }
    if (fy < 0.06 || fy > 0.94 || fx < 0.04 || fx > 0.96) return {Plate, 0.15};  // the groove between two plates
    if (row % 12 == 6) {
        bool stripe = int(std::floor((fx * 0.5 + fy) * 3.0)) % 2 == 0;
        return stripe ? Texel{Hazard, 0.9} : Texel{Plate, 0.2};
    }
    for (double cx : {0.12, 0.88})
        for (double cy : {0.16, 0.84})
            if (std::hypot(fx - cx, (fy - cy) * 0.7) < 0.045) return {Seam, 1.0};
    double scratches = FractalNoise(around * 4.0, along * 1.5, 3, 5u, 0.5, int(PanelsAround * 4));
    // Each plate catches the light a little differently, brighter towards one edge.
    double tilt = 0.6 + 0.25 * LatticeHash(column, row, 9u) + 0.25 * (1.0 - fy);
    return {Plate, std::clamp(tilt * (0.7 + 0.45 * scratches), 0.0, 1.0)};
}

}  // namespace

IndexedPicture MakeTunnel() {
    IndexedPicture picture;
    const std::initializer_list<RampStop> ramps[FamilyCount] = {
        {{0.0, {}}, {0.75, Rgb255(70, 95, 140)}, {1.0, Rgb255(175, 195, 230)}},
        {{0.0, {}}, {0.7, Rgb255(150, 160, 180)}, {1.0, Rgb255(250, 250, 255)}},
        {{0.0, {}}, {0.6, Rgb255(30, 190, 255)}, {1.0, Rgb255(235, 255, 255)}},
        {{0.0, {}}, {0.7, Rgb255(255, 130, 10)}, {1.0, Rgb255(255, 240, 150)}},
    };
    for (int family = 0; family < FamilyCount; ++family)
        FillRamp(picture, family * ShadesPerFamily, ShadesPerFamily, ramps[family]);

    TrueColourImage image = RenderSupersampled(4, [&](double x, double y) {
        double u = DisplayX(x, 0) - VanishX, v = DisplayY(y, 0) - VanishY;
        double radius = std::max(std::hypot(u, v), 0.5);
        double depth = Focal / radius;
        double around = (std::atan2(v, u) / (2 * Pi) + 0.5) * PanelsAround + depth * Twist;
        around -= std::floor(around / PanelsAround) * PanelsAround;
        Texel texel = TunnelTexture(around, depth * RowsPerUnit);
        double falloff = std::exp(-(depth - 1.0) * 0.16);
        // Light from the lamp rings spills onto the plates round them.
        double nearRib = std::fabs((depth * RowsPerUnit - 0.5) / 4.0 - std::round((depth * RowsPerUnit - 0.5) / 4.0));
        double spill = texel.Kind == Lamp ? 1.0 : 0.7 + 0.5 * std::exp(-nearRib * 8.0);
        double shade = Clamp01(texel.Brightness * falloff * spill);
        return RampColour(ramps[texel.Kind], shade);
    });
    std::vector<DacRgb> palette(picture.Palette.begin(), picture.Palette.end());
    MapOntoPalette(image, palette, 0, 0.3, picture);
    return picture;
}
