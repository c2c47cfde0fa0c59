#pragma once
// The show's picture files as its loader reads them: 54 header bytes it skips, 256 colours of
// four bytes (blue, green, red, unused) of which it keeps the top six bits, then 320 x 200
// pixels, the bottom row first; 65078 bytes in all.
//
//     const LoadedPicture picture = LoadedPicture::From(ReadFile(path));   // empty if short
//     picture.Pixel(x, y);  picture.Dac(index)[0];                         // red, 0..63
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t PictureFileColours = 54;
constexpr size_t PictureFilePixels = PictureFileColours + 256 * 4;
constexpr size_t PictureFileBytes = PictureFilePixels + 320 * 200;

struct LoadedPicture {
    std::vector<uint8_t> pixels;  // 64000, the top row first; empty when the file is too short
    std::array<uint8_t, 768> dac{};  // red, green, blue of each entry, 0..63

    uint8_t Pixel(int x, int y) const { return pixels[size_t(y) * 320 + size_t(x)]; }
    const uint8_t* Dac(int index) const { return &dac[size_t(index) * 3]; }

    static LoadedPicture From(const std::string& file) {
        LoadedPicture picture;
        if (file.size() < PictureFileBytes) return picture;
        const auto byte = [&](size_t at) { return uint8_t(file[at]); };
        for (size_t i = 0; i < 256; ++i)
            for (size_t k = 0; k < 3; ++k) picture.dac[3 * i + k] = uint8_t(byte(PictureFileColours + 4 * i + 2 - k) >> 2);
        picture.pixels.resize(320 * 200);
        for (size_t y = 0; y < 200; ++y)
            for (size_t x = 0; x < 320; ++x) picture.pixels[y * 320 + x] = byte(PictureFilePixels + (199 - y) * 320 + x);
        return picture;
    }
};
