#pragma once
// The starting table of the boxes, as the tests expect it; the show's own SetStartingBoxes
// gives the boxes these values.
#include "show/ShowData.h"

inline constexpr Box StartingBoxes[BoxCount + 1] = {
    {},
    {160, 80, 45, 55, 1, 1, 3},  {120, 90, 65, 65, 3, 3, 3},  {100, 120, 60, 50, 2, 8, 4},
    {150, 120, 45, 45, 4, 5, 5}, {190, 70, 65, 45, 1, 9, 6},  {200, 130, 50, 55, 3, 1, 7},
    {250, 80, 55, 55, 2, 2, 8},  {160, 80, 45, 55, 3, 1, 5},  {120, 90, 65, 65, 1, 3, 3},
    {100, 120, 60, 50, 4, 8, 4}, {150, 120, 45, 45, 2, 5, 5}, {190, 70, 65, 45, 2, 9, 6},
    {200, 130, 50, 55, 4, 1, 7}, {250, 80, 55, 55, 1, 2, 8},
};
