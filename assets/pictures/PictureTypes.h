#pragma once
// What every picture generator works with: the indexed 320 x 200 picture the demo loads, a true
// colour image for the generators that render first and choose a palette afterwards, and the
// small vector maths they share.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

constexpr int PictureWidth = 320;
constexpr int PictureHeight = 200;
constexpr int PicturePixels = PictureWidth * PictureHeight;
constexpr int PaletteEntries = 256;
constexpr int DacLevels = 64;  // the DAC takes 6 bits per component

// On a 4:3 monitor a mode 13h pixel is 1.2 times as tall as it is wide, so generators work in
// display units: x in pixels, y in pixels times 1.2, and a circle stays round on the screen.
constexpr double PixelAspect = 1.2;
constexpr double Pi = 3.14159265358979323846;

struct DacRgb {
    uint8_t Red = 0, Green = 0, Blue = 0;  // each 0..63
    bool operator==(const DacRgb&) const = default;
};

struct IndexedPicture {
    std::array<uint8_t, PicturePixels> Pixels{};  // row 0 at the top
    std::array<DacRgb, PaletteEntries> Palette{};

    uint8_t& At(int x, int y) { return Pixels[y * PictureWidth + x]; }
    uint8_t At(int x, int y) const { return Pixels[y * PictureWidth + x]; }
};

inline double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline double Mix(double a, double b, double t) { return a + (b - a) * t; }
inline double SmoothStep(double edge0, double edge1, double v) {
    double t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// A colour with components 0..1 (brighter values are allowed while rendering and clip at the end).
struct Colour {
    double Red = 0, Green = 0, Blue = 0;

    Colour operator+(const Colour& o) const { return {Red + o.Red, Green + o.Green, Blue + o.Blue}; }
    Colour operator-(const Colour& o) const { return {Red - o.Red, Green - o.Green, Blue - o.Blue}; }
    Colour operator*(const Colour& o) const { return {Red * o.Red, Green * o.Green, Blue * o.Blue}; }
    Colour operator*(double s) const { return {Red * s, Green * s, Blue * s}; }
    Colour& operator+=(const Colour& o) { return *this = *this + o; }
};

inline Colour Mix(const Colour& a, const Colour& b, double t) { return a + (b - a) * t; }
// A colour given in 0..255 per component, as paint programs show it.
constexpr Colour Rgb255(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

struct TrueColourImage {
    std::vector<Colour> Pixels = std::vector<Colour>(PicturePixels);

    Colour& At(int x, int y) { return Pixels[y * PictureWidth + x]; }
    const Colour& At(int x, int y) const { return Pixels[y * PictureWidth + x]; }
};

struct Vec3 {
    double X = 0, Y = 0, Z = 0;

    Vec3 operator+(const Vec3& o) const { return {X + o.X, Y + o.Y, Z + o.Z}; }
    Vec3 operator-(const Vec3& o) const { return {X - o.X, Y - o.Y, Z - o.Z}; }
    Vec3 operator*(double s) const { return {X * s, Y * s, Z * s}; }
    Vec3 operator-() const { return {-X, -Y, -Z}; }
};

inline double Dot(const Vec3& a, const Vec3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
inline double Length(const Vec3& v) { return std::sqrt(Dot(v, v)); }
inline Vec3 Normalise(const Vec3& v) { return v * (1.0 / Length(v)); }
inline Vec3 Reflect(const Vec3& d, const Vec3& n) { return d - n * (2.0 * Dot(d, n)); }

// Display coordinates of a point inside pixel (x, y), measured from the screen centre;
// (subX, subY) in 0..1 pick the point inside the pixel for supersampling.
inline double DisplayX(double x, double subX = 0.5) { return x + subX - PictureWidth / 2.0; }
inline double DisplayY(double y, double subY = 0.5) { return (y + subY - PictureHeight / 2.0) * PixelAspect; }

// Renders a true colour image by averaging an n x n grid of samples in every pixel;
// shade(x, y) gets fractional pixel coordinates, (0, 0) the top left corner of the picture.
template <typename Shader>
TrueColourImage RenderSupersampled(int n, Shader shade) {
    TrueColourImage image;
    for (int y = 0; y < PictureHeight; ++y) {
        for (int x = 0; x < PictureWidth; ++x) {
            Colour sum;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) sum += shade(x + (sx + 0.5) / n, y + (sy + 0.5) / n);
            image.At(x, y) = sum * (1.0 / (n * n));
        }
    }
    return image;
}

// A pinhole camera for the rendered scenes; the screen is 4:3 in display units.
struct LookAtCamera {
    Vec3 Position, Forward, Right, Up;
    double Zoom;  // half the screen width in the image plane at distance 1

    LookAtCamera(const Vec3& position, const Vec3& target, double horizontalFovDegrees)
        : Position(position),
          Forward(Normalise(target - position)),
          Right(Normalise(Cross({0, 1, 0}, Forward))),
          Up(Cross(Forward, Right)),
          Zoom(std::tan(horizontalFovDegrees * Pi / 360.0)) {}

    // The direction through fractional pixel position (x, y).
    Vec3 RayThrough(double x, double y) const {
        double u = DisplayX(x, 0) / (PictureWidth / 2.0) * Zoom;
        double v = -DisplayY(y, 0) / (PictureWidth / 2.0) * Zoom;
        return Normalise(Forward + Right * u + Up * v);
    }
};
