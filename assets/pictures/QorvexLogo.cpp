/*
 * Describes the word as a signed distance field built from polygons. Each letter function returns
 * a Glyph in its own coordinates, LayOutWord places the glyphs from left to right, and Word keeps
 * the finished layout for later calls. LogoDistance shifts the query point into each letter's
 * frame, combines fills, holes and clip there, and takes the smallest result over the word.
 */
#include "QorvexLogo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Point {
    double X, Y;
};
using Polygon = std::vector<Point>;

// A letter is the union of its fills, minus the union of its holes, inside its clip.
struct Glyph {
    std::vector<Polygon> Fills;
    std::vector<Polygon> Holes;
    Polygon Clip;
    // Width used for layout; LetterGap is added separately. Shapes may reach beyond it.
    double Advance;
};

constexpr double Stroke = 2.9;  // thickness of the upright strokes
constexpr double Bar = 2.6;  // thickness of the cross bars
constexpr double LetterGap = 1.4;

// Signed distance to a simple polygon: the nearest edge, with the sign from the crossing rule.
double PolygonDistance(const Polygon& polygon, double px, double py) {
    double best = std::numeric_limits<double>::max();
    bool inside = false;
    // j trails i by one and starts at the last corner, so the closing edge is covered without
    // repeating the first point.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        double ex = b.X - a.X, ey = b.Y - a.Y;
        double wx = px - a.X, wy = py - a.Y;
        // Position of the nearest point along the edge, clamped to its ends. Two equal
        // neighbouring corners would give 0 / 0 here, so outlines must not repeat a point.
        double t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        double dx = wx - ex * t, dy = wy - ey * t;
        best = std::min(best, dx * dx + dy * dy);
        // The first test passes only when the edge's ends lie on different sides of py, so ey
        // cannot be zero in the division. Each crossing to the right of the point flips the state;
        // an odd number means inside.
        if ((a.Y > py) != (b.Y > py) && px < a.X + (py - a.Y) * ex / ey) inside = !inside;
    }
    return inside ? -std::sqrt(best) : std::sqrt(best);
}

double UnionDistance(const std::vector<Polygon>& polygons, double x, double y) {
    // An empty list leaves this huge value, meaning that no shape is near.
    double d = std::numeric_limits<double>::max();
    for (const Polygon& polygon : polygons) d = std::min(d, PolygonDistance(polygon, x, y));
    return d;
}

Polygon Box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// A box with its corners cut off at 45 degrees.
Polygon ChamferedBox(double x0, double y0, double x1, double y1, double cut) {
    return {{x0 + cut, y0}, {x1 - cut, y0}, {x1, y0 + cut}, {x1, y1 - cut},
            {x1 - cut, y1}, {x0 + cut, y1}, {x0, y1 - cut}, {x0, y0 + cut}};
}

Glyph LetterO() {
    constexpr double w = 10.0, h = LogoHeight;
    return {{ChamferedBox(0, 0, w, h, 3.0)}, {ChamferedBox(Stroke, Bar, w - Stroke, h - Bar, 1.2)}, {}, w};
}

Glyph LetterQ() {
    Glyph q = LetterO();
    // The tail ends 1.4 units below LogoHeight. Holes are cut after the fills are joined, so the
    // part of the tail overlapping the O's hole does not show.
    q.Fills.push_back({{5.0, 8.0}, {7.9, 8.0}, {11.2, 14.4}, {8.3, 14.4}});
    return q;
}

Glyph LetterR() {
    constexpr double w = 9.5, bowlBottom = 7.6;
    // The leg starts at y 6.0, below the hole that ends at 7.6 - 2.6 = 5.0, and its foot reaches
    // 0.4 past the advance into the gap.
    return {{Box(0, 0, Stroke, LogoHeight),
             {{0, 0}, {w - 2.6, 0}, {w, 2.6}, {w, bowlBottom - 2.6}, {w - 2.6, bowlBottom}, {0, bowlBottom}},
             {{3.6, 6.0}, {6.6, 6.0}, {w + 0.4, LogoHeight}, {w + 0.4 - 3.0, LogoHeight}}},
            {ChamferedBox(Stroke, Bar, w - Stroke, bowlBottom - Bar, 0.8)},
            {},
            w};
}

Glyph LetterV() {
    constexpr double w = 11.0;
    return {
        {{{0, 0}, {3.1, 0}, {w / 2, 8.4}, {w - 3.1, 0}, {w, 0}, {w / 2 + 1.5, LogoHeight}, {w / 2 - 1.5, LogoHeight}}},
        {},
        {},
        w};
}

Glyph LetterE() {
    constexpr double w = 8.5, h = LogoHeight;
    // Centres the middle bar: (13 - 2.6) / 2 = 5.2, so it spans 5.2 to 7.8.
    double middle = (h - Bar) / 2;
    return {{Box(0, 0, Stroke, h), Box(0, 0, w, Bar), Box(0, middle, w - 1.0, middle + Bar), Box(0, h - Bar, w, h)},
            {},
            ChamferedBox(0, 0, w, h, 2.0),
            w};
}

Glyph LetterX() {
    constexpr double w = 11.0, h = LogoHeight, foot = 3.2;
    return {{{{0, 0}, {foot, 0}, {w, h}, {w - foot, h}}, {{w, 0}, {w - foot, 0}, {0, h}, {foot, h}}}, {}, {}, w};
}

struct PlacedGlyph {
    Glyph Shape;
    double Left;
};

std::vector<PlacedGlyph> LayOutWord() {
    std::vector<PlacedGlyph> word;
    double left = 0;
    for (Glyph g : {LetterQ(), LetterO(), LetterR(), LetterV(), LetterE(), LetterX()}) {
        double advance = g.Advance;
        word.push_back({std::move(g), left});
        // Q starts at 0, O at 10 + 1.4 = 11.4 and R at 22.8.
        left += advance + LetterGap;
    }
    return word;
}

const std::vector<PlacedGlyph>& Word() {
    // Built on the first call and shared afterwards, so distance queries do not rebuild the
    // polygons.
    static const std::vector<PlacedGlyph> word = LayOutWord();
    return word;
}

}  // namespace

double LogoWidth() {
    const PlacedGlyph& last = Word().back();
    // No gap follows the last letter: X starts at 56 and is 11 wide, giving 67.
    return last.Left + last.Shape.Advance;
}

double LogoDistance(double x, double y) {
    double d = std::numeric_limits<double>::max();
    for (const PlacedGlyph& placed : Word()) {
        const Glyph& g = placed.Shape;
        double lx = x - placed.Left;
        double letter = UnionDistance(g.Fills, lx, y);
        // Negating a distance swaps inside and outside, and the maximum keeps what lies in both
        // shapes, so this removes the holes from the fills.
        if (!g.Holes.empty()) letter = std::max(letter, -UnionDistance(g.Holes, lx, y));
        // The emptiness test matters: an empty polygon yields a huge positive distance, and the
        // maximum would then erase the letter.
        if (!g.Clip.empty()) letter = std::max(letter, PolygonDistance(g.Clip, lx, y));
        d = std::min(d, letter);
    }
    return d;
}
