/*
 * Reduces a true colour image to a limited palette, then maps its pixels onto that palette with
 * error diffusion. ChoosePalette gathers the pixels into weighted mean colours, cuts that list
 * into boxes, starts one centre at each box's mean and refines the centres before rounding them to
 * DAC levels. The boxes are index ranges into one shared list of points, which the cutting
 * reorders in place, so ranges and list belong together. MapOntoPalette needs nothing from those
 * steps but the finished palette, so it serves palettes made in other ways too.
 */
#include "ColourQuantiser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The eye tells greens apart best and blues worst; distances weigh the components so.
constexpr double RedWeight = 1.0, GreenWeight = 1.3, BlueWeight = 0.7;

// Serves as a running sum first and as a mean later: Component holds weighted totals until it is
// divided by Weight.
struct ColourPoint {
    double Component[3] = {0, 0, 0};  // in DAC units, 0..63
    double Weight = 0;
};

// Squared distance, without the root, since callers just compare distances. One level off costs
// 1.3 in green but 0.7 in blue.
double WeightedDistance(const double* a, const double* b) {
    double dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return RedWeight * dr * dr + GreenWeight * dg * dg + BlueWeight * db * db;
}

double InDacUnits(double v) { return Clamp01(v) * (DacLevels - 1); }

// One colour per occupied cell of the 64 x 64 x 64 DAC cube, at the mean of the pixels in it.
std::vector<ColourPoint> CollectColours(const TrueColourImage& image) {
    std::vector<ColourPoint> cells(DacLevels * DacLevels * DacLevels);
    for (const Colour& c : image.Pixels) {
        double v[3] = {InDacUnits(c.Red), InDacUnits(c.Green), InDacUnits(c.Blue)};
        // Rounded levels form a base-64 number, so the largest key is 63 * 4096 + 63 * 64 + 63 =
        // 262143, the last cell. The sums keep the unrounded values, so a cell's mean can lie
        // between levels.
        int key = int(std::lround(v[0])) * DacLevels * DacLevels + int(std::lround(v[1])) * DacLevels +
                  int(std::lround(v[2]));
        ColourPoint& cell = cells[key];
        for (int k = 0; k < 3; ++k) cell.Component[k] += v[k];
        cell.Weight += 1;
    }
    std::vector<ColourPoint> points;
    for (ColourPoint& cell : cells) {
        if (cell.Weight == 0) continue;
        // The mean needs the plain pixel count, so this division has to come before Weight is
        // replaced by its root. Afterwards a cell of 10000 pixels weighs 100, and one of 100
        // pixels weighs 10.
        for (double& component : cell.Component) component /= cell.Weight;
        // Weighing by the square root of the pixel count leaves small areas some colours of
        // their own instead of spending them all on the largest gradient.
        cell.Weight = std::sqrt(cell.Weight);
        points.push_back(cell);
    }
    return points;
}

// A half-open range [Begin, End) of the shared points; the boxes split the list between them
// without overlap.
struct ColourBox {
    size_t Begin = 0, End = 0;
    double Error[3] = {0, 0, 0};  // weighted sum of squared deviations along each axis
    // Error is stored unweighted; the component weights come in here and in the choice of the
    // axis.
    double TotalError() const { return RedWeight * Error[0] + GreenWeight * Error[1] + BlueWeight * Error[2]; }
};

void MeasureBox(const std::vector<ColourPoint>& points, ColourBox& box) {
    double weight = 0, sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    for (size_t i = box.Begin; i < box.End; ++i) {
        const ColourPoint& p = points[i];
        weight += p.Weight;
        for (int k = 0; k < 3; ++k) {
            sum[k] += p.Component[k] * p.Weight;
            squares[k] += p.Component[k] * p.Component[k] * p.Weight;
        }
    }
    // Uses the identity sum(w x x) - sum(w x)^2 / sum(w), which saves a second pass for the mean.
    // Values 10 and 20 of weight 1 give 500 - 900 / 2 = 50, the same as 25 + 25. Rounding can push
    // a true zero slightly negative, hence the max.
    for (int k = 0; k < 3; ++k) box.Error[k] = std::max(0.0, squares[k] - sum[k] * sum[k] / weight);
}

// Sorts the box's colours along the axis and returns the first index of the upper part: the
// cut where the two parts together deviate least from their own means.
size_t BestCut(std::vector<ColourPoint>& points, const ColourBox& box, int axis) {
    // Sorting stays inside the box's own range, so the index ranges of the other boxes remain
    // valid. The other components break ties, which makes the order independent of how the points
    // lay before.
    std::sort(points.begin() + long(box.Begin), points.begin() + long(box.End),
              [axis](const ColourPoint& a, const ColourPoint& b) {
                  if (a.Component[axis] != b.Component[axis]) return a.Component[axis] < b.Component[axis];
                  for (int k = 0; k < 3; ++k)
                      if (a.Component[k] != b.Component[k]) return a.Component[k] < b.Component[k];
                  return false;
              });
    // Running sums make the deviation of any run of the sorted colours a few subtractions.
    size_t count = box.End - box.Begin;
    // Entry i covers the first i colours, so entry 0 is zero and a run [from, to) is entry to
    // minus entry from.
    std::vector<double> weight(count + 1, 0.0), sums[3], squares[3];
    for (int k = 0; k < 3; ++k) {
        sums[k].assign(count + 1, 0.0);
        squares[k].assign(count + 1, 0.0);
    }
    for (size_t i = 0; i < count; ++i) {
        const ColourPoint& p = points[box.Begin + i];
        weight[i + 1] = weight[i] + p.Weight;
        for (int k = 0; k < 3; ++k) {
            sums[k][i + 1] = sums[k][i] + p.Component[k] * p.Weight;
            squares[k][i + 1] = squares[k][i] + p.Component[k] * p.Component[k] * p.Weight;
        }
    }
    const double componentWeights[3] = {RedWeight, GreenWeight, BlueWeight};
    auto deviation = [&](size_t from, size_t to) {
        double w = weight[to] - weight[from], total = 0;
        for (int k = 0; k < 3; ++k) {
            double sum = sums[k][to] - sums[k][from];
            // An empty run would divide by zero here; the loop below starts at 1 and stops before
            // count, so both parts hold at least one colour.
            total += componentWeights[k] * (squares[k][to] - squares[k][from] - sum * sum / w);
        }
        return total;
    };
    size_t cut = 1;
    double bestDeviation = std::numeric_limits<double>::max();
    for (size_t i = 1; i < count; ++i) {
        double d = deviation(0, i) + deviation(i, count);
        if (d < bestDeviation) {
            bestDeviation = d;
            cut = i;
        }
    }
    // The cut is relative to the box: Begin 10 and cut 3 return 13, giving the parts [10, 13) and
    // [13, End). The box must hold two colours or more for both to be non-empty.
    return box.Begin + cut;
}

// Cuts the colour cube into boxes, always the box with the largest error next, across its
// widest axis.
std::vector<ColourBox> CutColourCube(std::vector<ColourPoint>& points, int count) {
    std::vector<ColourBox> boxes(1);
    boxes[0].End = points.size();
    MeasureBox(points, boxes[0]);
    while (int(boxes.size()) < count) {
        auto worst = std::max_element(boxes.begin(), boxes.end(), [](const ColourBox& a, const ColourBox& b) {
            return a.TotalError() < b.TotalError();
        });
        // If the worst box has no error left, no other has either, so an image with few colours
        // ends with fewer boxes than asked for.
        if (worst->TotalError() <= 0 || worst->End - worst->Begin < 2) break;
        const double componentWeights[3] = {RedWeight, GreenWeight, BlueWeight};
        // Widest means the largest weighted deviation, not the largest extent: errors of 10, 9 and
        // 12 weigh 10, 11.7 and 8.4, so green is cut.
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (worst->Error[k] * componentWeights[k] > worst->Error[axis] * componentWeights[axis]) axis = k;
        ColourBox low = *worst, high = *worst;
        low.End = high.Begin = BestCut(points, *worst, axis);
        MeasureBox(points, low);
        MeasureBox(points, high);
        *worst = low;
        // This may reallocate the vector and invalidate worst, so the lower half has to be stored
        // through it first.
        boxes.push_back(high);
    }
    return boxes;
}

// Lloyd's rounds: every colour moves to the mean of the image colours nearest to it.
void RefineCentres(const std::vector<ColourPoint>& points, std::vector<ColourPoint>& centres, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        std::vector<ColourPoint> sums(centres.size());
        for (const ColourPoint& p : points) {
            size_t best = 0;
            double bestDistance = std::numeric_limits<double>::max();
            for (size_t c = 0; c < centres.size(); ++c) {
                double d = WeightedDistance(p.Component, centres[c].Component);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = c;
                }
            }
            for (int k = 0; k < 3; ++k) sums[best].Component[k] += p.Component[k] * p.Weight;
            sums[best].Weight += p.Weight;
        }
        // Centres move after all points are assigned, so a whole round measures against the same
        // positions. A centre that attracted no colour stays where it is, which also avoids
        // dividing by zero.
        for (size_t c = 0; c < centres.size(); ++c)
            if (sums[c].Weight > 0)
                for (int k = 0; k < 3; ++k) centres[c].Component[k] = sums[c].Component[k] / sums[c].Weight;
    }
}

}  // namespace

std::vector<DacRgb> ChoosePalette(const TrueColourImage& image, int count) {
    std::vector<ColourPoint> points = CollectColours(image);
    std::vector<ColourPoint> centres;
    // Cutting has reordered points by now, and the box indices refer to that new order.
    for (const ColourBox& box : CutColourCube(points, count)) {
        ColourPoint centre;
        for (size_t i = box.Begin; i < box.End; ++i) {
            for (int k = 0; k < 3; ++k) centre.Component[k] += points[i].Component[k] * points[i].Weight;
            centre.Weight += points[i].Weight;
        }
        for (double& component : centre.Component) component /= centre.Weight;
        centres.push_back(centre);
    }
    RefineCentres(points, centres, 6);

    std::vector<DacRgb> palette;
    for (const ColourPoint& centre : centres) {
        auto level = [](double v) { return uint8_t(std::clamp(std::lround(v), 0l, long(DacLevels - 1))); };
        DacRgb colour{level(centre.Component[0]), level(centre.Component[1]), level(centre.Component[2])};
        // Centres at 9.6 and 10.4 both round to 10, so neighbours can coincide; dropping repeats
        // means the result may be shorter than count.
        if (std::find(palette.begin(), palette.end(), colour) == palette.end()) palette.push_back(colour);
    }
    // Darkest first, so that index 0 is the colour nearest black, as paint programs keep it.
    std::stable_sort(palette.begin(), palette.end(), [](const DacRgb& a, const DacRgb& b) {
        return a.Red * 3 + a.Green * 6 + a.Blue < b.Red * 3 + b.Green * 6 + b.Blue;
    });
    return palette;
}

void MapOntoPalette(const TrueColourImage& image, const std::vector<DacRgb>& palette, int first, double ditherStrength,
                    IndexedPicture& picture) {
    std::vector<std::array<double, 3>> entries;
    for (size_t i = 0; i < palette.size(); ++i) {
        // Entries outside this range are left alone. The range must fit the picture's palette, and
        // the indices must fit in a byte.
        picture.Palette[first + i] = palette[i];
        entries.push_back({double(palette[i].Red), double(palette[i].Green), double(palette[i].Blue)});
    }
    // Error carried to this row and the next, two spare cells at each end.
    std::vector<std::array<double, 3>> thisRow(PictureWidth + 2), nextRow(PictureWidth + 2);
    for (int y = 0; y < PictureHeight; ++y) {
        bool leftToRight = y % 2 == 0;  // serpentine order keeps the diffusion from drifting sideways
        int step = leftToRight ? 1 : -1;
        for (int i = 0; i < PictureWidth; ++i) {
            int x = leftToRight ? i : PictureWidth - 1 - i;
            const Colour& c = image.At(x, y);
            // The offset of one lets the error pushed past either screen edge land in cells 0 and
            // PictureWidth + 1, which no pixel reads.
            double wanted[3] = {InDacUnits(c.Red) + thisRow[x + 1][0], InDacUnits(c.Green) + thisRow[x + 1][1],
                                InDacUnits(c.Blue) + thisRow[x + 1][2]};
            // Clamping before the error is taken stops it from piling up where the wanted colour
            // lies beyond the DAC's range.
            for (double& w : wanted) w = std::clamp(w, 0.0, double(DacLevels - 1));
            size_t best = 0;
            double bestDistance = std::numeric_limits<double>::max();
            for (size_t e = 0; e < entries.size(); ++e) {
                double d = WeightedDistance(wanted, entries[e].data());
                if (d < bestDistance) {
                    bestDistance = d;
                    best = e;
                }
            }
            picture.At(x, y) = uint8_t(first + best);
            for (int k = 0; k < 3; ++k) {
                double error = (wanted[k] - entries[best][k]) * ditherStrength;
                // The shares 7, 3, 5 and 1 add up to 16, so an error of 1.6 spreads as 0.7, 0.3,
                // 0.5 and 0.1. Using step mirrors the pattern on right-to-left rows, so error goes
                // to pixels not yet drawn.
                thisRow[x + 1 + step][k] += error * 7 / 16;
                nextRow[x + 1 - step][k] += error * 3 / 16;
                nextRow[x + 1][k] += error * 5 / 16;
                nextRow[x + 1 + step][k] += error * 1 / 16;
            }
        }
        // The collected errors become the current row's, and the used buffer must be cleared or
        // old errors would be added again two rows later.
        std::swap(thisRow, nextRow);
        std::fill(nextRow.begin(), nextRow.end(), std::array<double, 3>{0, 0, 0});
    }
}

IndexedPicture QuantiseImage(const TrueColourImage& image, double ditherStrength) {
    IndexedPicture picture;
    MapOntoPalette(image, ChoosePalette(image, PaletteEntries), 0, ditherStrength, picture);
    return picture;
}
