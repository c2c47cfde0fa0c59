#pragma once
#include <cstdint>

#include "runtime/ShortString.h"

// The sixteen scenes of the show, in their fixed order.
void RunTimeline();

// The recurring patterns of the scenes.
enum class Overlay { None, Bands, Title, Wave };
void RunUntilMarker(uint8_t index, uint8_t value);
void TitleFade(const ShortString& text);
void ShowPicture(const ShortString& name);
