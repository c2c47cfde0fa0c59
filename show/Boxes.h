#pragma once
#include <cstdint>

// Moves each of the fourteen boxes one step and draws it, shadow first, into the page.
void MoveAndDrawBoxes(uint16_t page);
