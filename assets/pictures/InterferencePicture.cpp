// 006: interference rings: two sets of concentric rings laid over each other, the parity of the
// two ring counts choosing between a cold and a warm family of 128 shades each.
#include <cmath>

#include "ColourQuantiser.h"
#include "PaletteRamps.h"
#include "Pictures.h"

namespace {

constexpr double RingWidth = 15.0;  // display units
struct Centre {
    double X, Y;
};
constexpr Centre First{-58.0, -26.0}, Second{66.0, 30.0};

}  // namespace

IndexedPicture MakeInterferenceRings() {
    IndexedPicture picture;
    const std::initializer_list<RampStop> cold = {{0.0, Rgb255(0, 0, 12)},
                                                  {0.45, Rgb255(20, 40, 150)},
                                                  {0.8, Rgb255(60, 200, 255)},
                                                  {1.0, Rgb255(240, 255, 255)}};
    const std::initializer_list<RampStop> warm = {{0.0, Rgb255(12, 0, 0)},
                                                  {0.45, Rgb255(150, 20, 50)},
                                                  {0.8, Rgb255(255, 150, 30)},
                                                  {1.0, Rgb255(255, 250, 210)}};
    FillRamp(picture, 0, 128, cold);
    FillRamp(picture, 128, 128, warm);

    TrueColourImage image = RenderSupersampled(3, [&](double x, double y) {
        double u = DisplayX(x, 0), v = DisplayY(y, 0);
        double a = std::hypot(u - First.X, v - First.Y) / RingWidth;
        double b = std::hypot(u - Second.X, v - Second.Y) / RingWidth;
        bool odd = (int(std::floor(a)) + int(std::floor(b))) % 2 != 0;
        // Each ring is lit like a tube: brightest along its middle.
        double tubes = 0.5 * std::sin(Pi * (a - std::floor(a))) + 0.5 * std::sin(Pi * (b - std::floor(b)));
        double vignette = 1.0 - 0.45 * std::pow(std::hypot(u, v) / 200.0, 2.0);
        double shade = Clamp01(tubes * vignette);
        return RampColour(odd ? warm : cold, shade);
    });
    std::vector<DacRgb> palette(picture.Palette.begin(), picture.Palette.end());
    MapOntoPalette(image, palette, 0, 0.3, picture);
    return picture;
}
