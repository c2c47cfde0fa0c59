// 002: the classic sine plasma, four waves summed and looked up in a palette that wraps round.
#include <cmath>

#include "PaletteRamps.h"
#include "Pictures.h"

IndexedPicture MakeSinePlasma() {
    IndexedPicture picture;
    FillCyclicRamp(picture, 0, PaletteEntries,
                   {{0.00, Rgb255(0, 6, 60)},
                    {0.25, Rgb255(190, 0, 150)},
                    {0.50, Rgb255(255, 170, 30)},
                    {0.75, Rgb255(30, 220, 180)},
                    {1.00, Rgb255(0, 6, 60)}});
    for (int y = 0; y < PictureHeight; ++y) {
        for (int x = 0; x < PictureWidth; ++x) {
            double u = DisplayX(x), v = DisplayY(y);
            double swirl = std::hypot(u + 70, v - 40);
            double ripple = std::hypot(u - 90, v + 60);
            double sum = std::sin(u / 31.0) + std::sin(v / 19.0 + std::sin(u / 53.0) * 2.0) + std::sin(swirl / 15.0) +
                         std::sin(ripple / 23.0 + u / 70.0);
            double index = (sum + 4.0) * 96.0;  // 0..768: three turns of the palette
            picture.At(x, y) = uint8_t(int(std::floor(index)) & 0xFF);
        }
    }
    return picture;
}
