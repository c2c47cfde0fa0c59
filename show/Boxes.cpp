// The fourteen wandering boxes: each call moves every box two pixels and draws it over its
// shadow. Positions are 16-bit words that wrap; the bounds compare them as unsigned words, so a
// box that has wrapped below zero counts as far right (or far down), not far left.
#include "show/Boxes.h"

#include "runtime/Random.h"
#include "show/ShowData.h"
#include "vga/VgaGraphics.h"

namespace {

enum : int16_t { Up = 1, Right = 2, Down = 3, Left = 4 };

constexpr int16_t StepPixels = 2;
constexpr int16_t StepsBeforeTurn = 10;  // five moves of two pixels
constexpr uint16_t UpperBound = 85;
constexpr uint16_t RightBound = 235;
constexpr uint16_t LowerBound = 115;
constexpr uint16_t LeftBound = 85;
constexpr uint8_t ShadowColour = 9;

void TurnAtRandom(Box& box) {
    box.Direction = int16_t(RandomBelow(4) + 1);
    box.Steps = 0;
}

void MoveOneStep(Box& box) {
    switch (box.Direction) {
        case Up: box.Y = int16_t(box.Y - StepPixels); break;
        case Right: box.X = int16_t(box.X + StepPixels); break;
        case Down: box.Y = int16_t(box.Y + StepPixels); break;
        case Left: box.X = int16_t(box.X - StepPixels); break;
        default: break;
    }
    box.Steps = int16_t(box.Steps + StepPixels);
}

// Each test sees the direction the tests before it may have drawn, so a box past a corner can
// turn twice in one call.
void TurnAtBounds(Box& box) {
    if (box.Direction == Up && uint16_t(box.Y) < UpperBound) TurnAtRandom(box);
    if (box.Direction == Right && uint16_t(box.X) > RightBound) TurnAtRandom(box);
    if (box.Direction == Down && uint16_t(box.Y) > LowerBound) TurnAtRandom(box);
    if (box.Direction == Left && uint16_t(box.X) < LeftBound) TurnAtRandom(box);
}

void DrawBox(const Box& box, uint16_t page) {
    const uint16_t x = uint16_t(box.X);
    const uint16_t y = uint16_t(box.Y);
    const uint16_t width = uint16_t(box.Width);
    const uint16_t height = uint16_t(box.Height);
    FillCentredBox(uint16_t(x + 1), uint16_t(y + 1), width, height, ShadowColour, page);
    FillCentredBox(x, y, width, height, uint8_t(box.Colour), page);
}

}  // namespace

void MoveAndDrawBoxes(uint16_t page) {
    for (int i = 1; i <= BoxCount; ++i) {
        Box& box = Boxes[i];
        // This turn comes before the move, so the first move in the new direction is this call's.
        if (box.Steps == StepsBeforeTurn) TurnAtRandom(box);
        MoveOneStep(box);
        TurnAtBounds(box);
        DrawBox(box, page);
    }
}
